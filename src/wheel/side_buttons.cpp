/*
 * Platform-free rules for the side buttons. IsTap decides whether a press and release count as a
 * click to replay. ForegroundKeepsSideButtons checks the foreground program against a HookFilter
 * that MakeHookFilter prepares beforehand. PassSideButtonEvent applies that answer at each press,
 * and lets the matching release follow through the caller's `passed` bits.
 */
#include "wheel/side_buttons.h"

#include <cstdlib>

#include "wheel/wheel_logic.h"

namespace {

bool Near(ScreenPoint a, ScreenPoint b) {
    return std::abs(a.x - b.x) <= kTapSlopPx && std::abs(a.y - b.y) <= kTapSlopPx;
}

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameNameNoCase(std::wstring_view a, std::wstring_view lowered) {
    if (a.size() != lowered.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != lowered[i]) return false;
    return true;
}

}  // namespace

bool IsTap(const TapFacts& facts, uint32_t tapMs) {
    // A held time equal to tapMs still counts as a tap; kHeldTooLong fails here whenever tapMs is
    // below it.
    if (tapMs == 0 || facts.scrolled || facts.heldMs > tapMs) return false;
    return Near(facts.release, facts.press) || Near(facts.release, facts.placedCentre);
}

HookFilter MakeHookFilter(const GeneralSettings& settings) {
    return {ExcludedAppNames(settings.excludedApps), settings.skipFullScreen};
}

bool ForegroundKeepsSideButtons(const ForegroundFacts& facts, const HookFilter& filter) {
    std::wstring_view name = facts.exePath;
    // Both separators are accepted, so only the file name is compared; listed names must already
    // be lower case, since only `name` is lowered.
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
    if (!name.empty())
        for (const std::wstring& listed : filter.excludedApps)
            if (SameNameNoCase(name, listed)) return true;
    // Shell windows and captioned windows are never treated as full screen, even when they cover
    // the monitor.
    if (!filter.skipFullScreen || facts.isShell || facts.captioned) return false;
    const ScreenRect& w = facts.window;
    const ScreenRect& m = facts.monitor;
    if (m.right <= m.left || m.bottom <= m.top) return false;  // no monitor known
    return w.left <= m.left && w.top <= m.top && w.right >= m.right && w.bottom >= m.bottom;
}

bool PassSideButtonEvent(uint32_t message, uint32_t mouseData, bool foregroundKeeps, uint32_t& passed) {
    const uint32_t button = mouseData >> 16;
    if (button != 1 && button != 2) return false;
    // Buttons 1 and 2 use bits 2 and 4 of `passed`.
    const uint32_t bit = 1u << button;
    if (message == kMsgXButtonDown) {
        if (foregroundKeeps) passed |= bit;
        else passed &= ~bit;
        return foregroundKeeps;
    }
    // Clearing the bit means a second release without a new press is not passed.
    if (message == kMsgXButtonUp && (passed & bit)) {
        passed &= ~bit;
        return true;
    }
    return false;
}

bool HookLooksLost(bool pointerMoved, uint32_t msSinceLastEvent) {
    return pointerMoved && msSinceLastEvent > kHookQuietMs;
}
