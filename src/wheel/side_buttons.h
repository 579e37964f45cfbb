// The side buttons beside the wheel, apart from the platform: a quick tap is given back to the
// program under the pointer as a click, and some programs keep both buttons to themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/general_settings.h"
#include "wheel/wheel_state.h"

// Marks the clicks the program replays itself (the extra information of the input), so that the
// hook lets them through instead of opening the wheel again.
inline constexpr uintptr_t kReplayTag = 0x54725678;
// How far the pointer may wander during a tap: a hand never holds a mouse perfectly still.
inline constexpr int32_t kTapSlopPx = 4;
// Held time reported for a release that cannot be a tap (another button than the press's).
inline constexpr uint32_t kHeldTooLong = 0xFFFF;

struct TapFacts {
    uint32_t heldMs = kHeldTooLong;  // from press to release, by the events' own clock
    ScreenPoint press;               // where the pointer was at the press
    ScreenPoint placedCentre;        // where the wheel put its centre (the press, unless moved inward)
    ScreenPoint release;             // where the pointer was at the release
    bool scrolled = false;           // any scroll since the opening
};

// A press released within tapMs, near where it started (or near the centre the wheel moved the
// pointer to) and with no scroll in between. tapMs 0 turns taps off.
bool IsTap(const TapFacts& facts, uint32_t tapMs);

struct ScreenRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What the hook's thread keeps of the settings: prepared once, read at every side-button press.
struct HookFilter {
    std::vector<std::wstring> excludedApps;  // lower-cased file names
    bool skipFullScreen = true;
};
HookFilter MakeHookFilter(const GeneralSettings& settings);

// The foreground window at a side-button press.
struct ForegroundFacts {
    std::wstring_view exePath;  // its program's path or file name; empty when unknown
    bool isShell = false;       // the desktop or the taskbar, never a full-screen program
    // It has a title bar: maximised, with the taskbar hidden, such a window covers the monitor too,
    // yet it is an ordinary window, not a game or a video.
    bool captioned = false;
    ScreenRect window;
    ScreenRect monitor;  // the whole monitor it is on
};

// Whether that program keeps its side buttons: it is listed, or it covers its whole monitor.
bool ForegroundKeepsSideButtons(const ForegroundFacts& facts, const HookFilter& filter);

// Whether a side-button event goes past the wheel untouched. A press goes when the foreground
// program keeps the buttons; a release goes when its press went (whatever the foreground is by
// then), so that no program ever sees half a click. `passed` holds one bit per button.
bool PassSideButtonEvent(uint32_t message, uint32_t mouseData, bool foregroundKeeps, uint32_t& passed);

// The watchdog's verdict: the pointer moved since the last look, yet the hook has seen nothing
// for longer than quietMs. Then the platform has most likely dropped the hook.
inline constexpr uint32_t kHookQuietMs = 5000;
bool HookLooksLost(bool pointerMoved, uint32_t msSinceLastEvent);
