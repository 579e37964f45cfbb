// A tap given back as a click, the programs that keep their side buttons, and the [General]
// section that holds both choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/general_settings.h"
#include "wheel/side_buttons.h"
#include "wheel/wheel_logic.h"

namespace {

// IsTap holds only when the press lasted no longer than tapMs, was not scrolled, and ended near
// either the press point or the centre the wheel moved the pointer to; judged per axis, 4 pixels
// off still counts as near and 5 does not.
TEST(SideButtons, TapIsAShortStillUnscrolledPress) {
    const ScreenPoint press{500, 400};
    // The wheel can shift the pointer away from the press point, so a release at this centre, 330
    // pixels from the press, must still count as a tap.
    const ScreenPoint movedCentre{830, 400};  // the wheel moved inward from the right edge
    struct Case {
        const char* what;
        uint32_t heldMs;
        ScreenPoint release;
        bool scrolled;
        uint32_t tapMs;
        bool tap;
    };
    // A tapMs of 0 turns taps off, so even a press held 0 ms fails; kHeldTooLong stands for
    // another button coming up and must fail even against kMaxTapMs, the longest limit.
    const Case cases[] = {
        {"quick and still", 80, press, false, 250, true},
        {"exactly at the limit", 250, press, false, 250, true},
        {"one ms too long", 251, press, false, 250, false},
        {"wobble within the slop", 80, {504, 396}, false, 250, true},
        {"moved beyond the slop", 80, {505, 400}, false, 250, false},
        {"at the centre the wheel moved the pointer to", 80, {831, 399}, false, 250, true},
        {"scrolled in between", 80, press, true, 250, false},
        {"taps turned off", 0, press, false, 0, false},
        {"another button came up", kHeldTooLong, press, false, kMaxTapMs, false},
    };
    for (const Case& c : cases) {
        TapFacts f;
        f.heldMs = c.heldMs;
        f.press = press;
        f.placedCentre = movedCentre;
        f.release = c.release;
        f.scrolled = c.scrolled;
        EXPECT_EQ(IsTap(f, c.tapMs), c.tap) << c.what;
    }
}

// ForegroundKeepsSideButtons keeps the buttons for a program on the exclusion list, matched on its
// file name in any letter case and never by prefix, or, when skipFullScreen is on, for an
// uncaptioned non-shell window covering its monitor; a list entry wins even with skipFullScreen
// off.
TEST(SideButtons, ListedOrFullScreenProgramsKeepTheButtons) {
    const ScreenRect monitor{0, 0, 1920, 1080};
    const ScreenRect second{1920, 0, 3840, 1080};
    const ScreenRect normal{100, 100, 900, 700};
    const ScreenRect full = monitor;
    // A window reaching past its monitor on every side still counts as covering it, unless it has
    // a caption, as a maximised window does, or the monitor rectangle is empty.
    const ScreenRect bigger{-8, -8, 1928, 1088};  // maximised frames overhang the monitor
    GeneralSettings settings;
    // Entries are separated by semicolons, an entry given as a full path is matched by its file
    // name, and the empty entry after the last semicolon matches nothing.
    settings.excludedApps = L"Game.EXE; C:\\Tools\\player.exe;";
    const HookFilter filter = MakeHookFilter(settings);
    struct Case {
        const char* what;
        const wchar_t* exe;
        bool shell;
        ScreenRect window, on;
        bool captioned;
        bool skipFullScreen;
        bool keeps;
    };
    const Case cases[] = {
        // what, program, shell, window, monitor, captioned, skip full screen, keeps
        {"listed, any case, by full path", L"D:\\Games\\GAME.exe", false, normal, monitor, true, true, true},
        {"listed through a pasted path", L"player.EXE", false, normal, monitor, false, true, true},
        {"not listed, windowed", L"C:\\Windows\\explorer.exe", false, normal, monitor, true, true, false},
        {"name only a prefix of a listed one", L"game.ex", false, normal, monitor, false, true, false},
        {"unknown program, windowed", L"", false, normal, monitor, false, true, false},
        {"full screen", L"video.exe", false, full, monitor, false, true, true},
        {"overhanging its monitor", L"video.exe", false, bigger, monitor, false, true, true},
        {"full screen on the second monitor", L"video.exe", false, second, second, false, true, true},
        {"one pixel short of full", L"video.exe", false, {0, 0, 1920, 1079}, monitor, false, true, false},
        {"full screen but the setting is off", L"video.exe", false, full, monitor, false, false, false},
        {"the desktop covers the monitor", L"explorer.exe", true, full, monitor, false, true, false},
        {"listed beats the setting being off", L"game.exe", false, normal, monitor, true, false, true},
        {"maximised with the taskbar hidden", L"editor.exe", false, bigger, monitor, true, true, false},
        {"no monitor known", L"video.exe", false, full, {}, false, true, false},
    };
    for (const Case& c : cases) {
        // Each case works on its own copy of the filter, so changing skipFullScreen cannot leak
        // into the next case.
        HookFilter f = filter;
        f.skipFullScreen = c.skipFullScreen;
        ForegroundFacts facts{c.exe, c.shell, c.captioned, c.window, c.on};
        EXPECT_EQ(ForegroundKeepsSideButtons(facts, f), c.keeps) << c.what;
    }
}

// PassSideButtonEvent decides a side button at its press and records the answer in passed, one bit
// per button; the release follows that record rather than the foreground at release time, and
// clears it, so a second release of the same button is not passed.
TEST(SideButtons, ReleaseFollowsItsPressNotTheForegroundOfTheMoment) {
    // Each step: message, button, whether the foreground keeps the buttons now, passed?
    struct Step {
        uint32_t message, button;
        bool keeps, passes;
    };
    const std::vector<std::vector<Step>> sequences = {
        // Pressed over a listed program, released after switching away: both go through.
        {{kMsgXButtonDown, 1, true, true}, {kMsgXButtonUp, 1, false, true}},
        // Pressed elsewhere, released over a listed program: neither half goes through.
        {{kMsgXButtonDown, 1, false, false}, {kMsgXButtonUp, 1, true, false}},
        // The buttons are followed apart.
        {{kMsgXButtonDown, 2, true, true}, {kMsgXButtonDown, 1, false, false}, {kMsgXButtonUp, 1, true, false},
         {kMsgXButtonUp, 2, false, true}},
        // A release is passed once; a stray second one is the wheel's again.
        {{kMsgXButtonDown, 2, true, true}, {kMsgXButtonUp, 2, false, true}, {kMsgXButtonUp, 2, false, false}},
        // Not a side button (a scroll whose delta reads 1): never judged here.
        {{kMsgMouseWheel, 1, true, false}},
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        // passed starts at 0 for each sequence and carries the press decisions from step to step
        // within it.
        uint32_t passed = 0;
        for (size_t i = 0; i < sequences[s].size(); ++i) {
            const Step& st = sequences[s][i];
            // The button number is placed in the high 16 bits of the message's word parameter, so
            // a wheel message whose delta reads 1 carries the same bits and must still be refused.
            EXPECT_EQ(PassSideButtonEvent(st.message, st.button << 16, st.keeps, passed), st.passes)
                << "sequence " << s << " step " << i;
        }
    }
}

// ReadGeneralSettings reads [General] with the section name and keys in any letter case and blanks
// allowed around the equals sign; each invalid value adds one problem and leaves that field at its
// default, complete is true only when all three keys are present, TapMs accepts 0 through 1000,
// and ExcludedApps keeps the file names with empty entries dropped.
TEST(GeneralSettingsFile, ValuesAreValidatedAndMissingKeysReported) {
    struct Case {
        const char* what;
        std::string section;
        GeneralSettings want;
        bool complete;
        size_t problems;
    };
    const GeneralSettings d;
    // Builds settings with the fields in declaration order: tap milliseconds, excluded apps, skip
    // full screen.
    auto with = [](uint32_t tap, std::wstring apps, bool skip) { return GeneralSettings{tap, std::move(apps), skip}; };
    const Case cases[] = {
        {"an earlier version's file", "", d, false, 0},
        {"all set", "[General]\r\nTapMs=180\r\nExcludedApps=a.exe;B.exe\r\nSkipFullScreen=0\r\n",
         with(180, L"a.exe;B.exe", false), true, 0},
        {"taps off", "[general]\r\ntapms = 0\r\nexcludedapps=\r\nskipfullscreen=1\r\n", with(0, L"", true), true, 0},
        {"bad values", "[General]\r\nTapMs=250ms\r\nExcludedApps=\r\nSkipFullScreen=yes\r\n", d, true, 2},
        {"too long, negative", "[General]\r\nTapMs=1001\r\nSkipFullScreen=-1\r\n", d, false, 2},
        {"negative tap", "[General]\r\nTapMs=-5\r\nExcludedApps=;;\r\nSkipFullScreen=1\r\n", d, true, 1},
        {"the longest tap", "[General]\r\nTapMs=1000\r\n", with(1000, L"", true), false, 0},
        {"tap in another script's digits", "[General]\r\nTapMs=\xEF\xBC\x90\r\n", d, false, 1},
        {"tap far out of range", "[General]\r\nTapMs=99999999999\r\n", d, false, 1},
        {"apps cleaned", "[General]\r\nExcludedApps= ;C:\\x\\Run.exe ;; y.exe\r\n", with(250, L"Run.exe;y.exe", true),
         false, 0},
    };
    // A layer page comes first, so the reader must pick out [General] from a file that also holds
    // other sections.
    const std::string layers = "[PAGE0]\r\nCount=2\r\nLabel_0=A\r\nTarget_0=action:pdf\r\n";
    for (const Case& c : cases) {
        // got starts far from the defaults, so each row shows that every field, missing ones
        // included, is overwritten.
        GeneralSettings got = with(7, L"old.exe", false);
        GeneralRead r = ReadGeneralSettings(ParseIni(layers + c.section), got);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(r.complete, c.complete) << c.what;
        EXPECT_EQ(r.problems.size(), c.problems) << c.what;
    }
}

}  // namespace
