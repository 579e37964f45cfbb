/*
 * Checks the pure decision functions behind the wheel by calling each one on hand-built WheelState
 * and WheelConfig values and comparing the result with a table, so no window is needed. The hook
 * tests decide which low-level mouse events are swallowed and what is posted, and how a press
 * point is packed into one 32-bit value. The cycle tests cover how opening resets the state and
 * how summed scroll deltas flip layers. The dispatch tests chain DecideDispatch into
 * ApplyDispatchState the way a release does. The selection tests run BeginOpening, JudgeArrival
 * and StopWaiting in sequence over one shared SelectionWait.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "wheel/wheel_logic.h"

namespace {

// Message codes the hook must never act on; they appear only as events that must be passed on
// unchanged.
constexpr uint32_t kMouseMove = 0x0200;
constexpr uint32_t kLButtonDown = 0x0201;
constexpr uint32_t kMouseHWheel = 0x020E;

// Turns a post kind into text so a failed expectation prints a name rather than a number; the
// fallback covers values outside the four named cases.
const char* PostName(HookPost p) {
    switch (p) {
    case HookPost::None: return "None";
    case HookPost::OpenWheel: return "OpenWheel";
    case HookPost::WheelScroll: return "WheelScroll";
    case HookPost::WheelRelease: return "WheelRelease";
    }
    return "?";
}

// Sets a non-zero press point so a test can see whether a function left it alone.
WheelState StateOf(WheelMode mode, int layer, int hovered) {
    WheelState s;
    s.mode = mode;
    s.layer = layer;
    s.hovered = hovered;
    s.pressPoint = {640, 360};
    return s;
}

// Compares mode, layer, hover and press point only; scrolled and dpi are not part of the
// comparison.
void ExpectSameState(const WheelState& a, const WheelState& b) {
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.layer, b.layer);
    EXPECT_EQ(a.hovered, b.hovered);
    EXPECT_EQ(a.pressPoint.x, b.pressPoint.x);
    EXPECT_EQ(a.pressPoint.y, b.pressPoint.y);
}

// A fresh config filled by ApplyDefaultWheelConfig; the dispatch and round-trip tests rely on the
// order of its default media sectors.
WheelConfig Defaults() {
    WheelConfig c;
    ApplyDefaultWheelConfig(c);
    return c;
}

// Media list with the target under test in the middle, so a wrong index shows as a wrong decision.
WheelConfig MediaWithTargetAt2(const std::wstring& target) {
    WheelConfig c;
    AppendSector(c, kLayerMedia, {L"A", L"action:pdf"});
    AppendSector(c, kLayerMedia, {L"B", L"action:compress"});
    AppendSector(c, kLayerMedia, {L"C", target});
    AppendSector(c, kLayerMedia, {L"D", L"action:split"});
    // One web sector as well, so a decision that wrongly read the web layer would give OpenUrl
    // instead of the media result.
    AppendSector(c, kLayerWeb, {L"W", L"https://web.example/"});
    return c;
}

// Every wheel mode, for loops whose rule must hold whatever mode the wheel is in.
const std::vector<WheelMode> kAllModes = {WheelMode::Main, WheelMode::FormatSub, WheelMode::SnipSub};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hook decision

struct HookCase {
    const char* what;
    int nCode;
    uint32_t message;
    // For the X messages the high word carries the side-button number (1 or 2); for vertical
    // scrolling it carries the signed delta.
    uint32_t mouseData;
    // Whether the wheel is on screen when the event arrives.
    bool visible;
    bool swallow;
    HookPost post;
};

// Worked value: 0xFF880000 has high word 0xFF88, which as a signed 16-bit delta is -120, one notch
// down. The low word plays no part, as the side-button row with 0x0001FFFF shows. Only nCode 0 is
// acted on, and a release posts only while the wheel is visible, so a stray release is still kept
// from the application.
TEST(WheelHook, DecisionTable) {
    const HookCase cases[] = {
        // Not an action code: always passed on, whatever the event.
        {"nCode 1, M4 down", 1, kMsgXButtonDown, 0x00010000, false, false, HookPost::None},
        {"nCode -1, M5 up visible", -1, kMsgXButtonUp, 0x00020000, true, false, HookPost::None},
        {"nCode 3, scroll visible", 3, kMsgMouseWheel, 0x00780000, true, false, HookPost::None},
        // Side-button presses open the wheel, hidden or already open.
        {"M4 down hidden", 0, kMsgXButtonDown, 0x00010000, false, true, HookPost::OpenWheel},
        {"M4 down visible", 0, kMsgXButtonDown, 0x00010000, true, true, HookPost::OpenWheel},
        {"M5 down hidden", 0, kMsgXButtonDown, 0x00020000, false, true, HookPost::OpenWheel},
        {"M5 down visible", 0, kMsgXButtonDown, 0x00020000, true, true, HookPost::OpenWheel},
        {"M4 down, low word set", 0, kMsgXButtonDown, 0x0001FFFF, false, true, HookPost::OpenWheel},
        // Releases are always swallowed, but only reach the wheel while it shows.
        {"M4 up hidden", 0, kMsgXButtonUp, 0x00010000, false, true, HookPost::None},
        {"M4 up visible", 0, kMsgXButtonUp, 0x00010000, true, true, HookPost::WheelRelease},
        {"M5 up hidden", 0, kMsgXButtonUp, 0x00020000, false, true, HookPost::None},
        {"M5 up visible", 0, kMsgXButtonUp, 0x00020000, true, true, HookPost::WheelRelease},
        // Other buttons on the X messages are not ours.
        {"X down, high word 0", 0, kMsgXButtonDown, 0x00000000, true, false, HookPost::None},
        {"X down, high word 3", 0, kMsgXButtonDown, 0x00030000, true, false, HookPost::None},
        {"X up, high word 0", 0, kMsgXButtonUp, 0x00000000, true, false, HookPost::None},
        {"X up, high word 3", 0, kMsgXButtonUp, 0x00030000, true, false, HookPost::None},
        {"X up, high word 0x0101", 0, kMsgXButtonUp, 0x01010000, true, false, HookPost::None},
        // High word 1 or 2 on any other message is judged as a side-button event only: passed.
        {"scroll delta 1 visible", 0, kMsgMouseWheel, 0x00010000, true, false, HookPost::None},
        {"scroll delta 2 visible", 0, kMsgMouseWheel, 0x00020000, true, false, HookPost::None},
        {"move with high word 1", 0, kMouseMove, 0x00010000, true, false, HookPost::None},
        {"left down with high word 2", 0, kLButtonDown, 0x00020000, true, false, HookPost::None},
        // Vertical scrolling: swallowed and forwarded only while the wheel shows.
        {"scroll +120 visible", 0, kMsgMouseWheel, 0x00780000, true, true, HookPost::WheelScroll},
        {"scroll -120 visible", 0, kMsgMouseWheel, 0xFF880000, true, true, HookPost::WheelScroll},
        {"scroll -1 visible", 0, kMsgMouseWheel, 0xFFFF0000, true, true, HookPost::WheelScroll},
        {"scroll +3 visible", 0, kMsgMouseWheel, 0x00030000, true, true, HookPost::WheelScroll},
        {"scroll delta 0 visible", 0, kMsgMouseWheel, 0x00000000, true, true, HookPost::WheelScroll},
        {"scroll +120 hidden", 0, kMsgMouseWheel, 0x00780000, false, false, HookPost::None},
        {"scroll -120 hidden", 0, kMsgMouseWheel, 0xFF880000, false, false, HookPost::None},
        // Horizontal scrolling and plain buttons are never watched.
        {"horizontal scroll visible", 0, kMouseHWheel, 0x00780000, true, false, HookPost::None},
        {"left down visible", 0, kLButtonDown, 0, true, false, HookPost::None},
        {"move visible", 0, kMouseMove, 0, true, false, HookPost::None},
    };
    // Each row is checked on its own; the label in the message names the failing row.
    for (const HookCase& c : cases) {
        HookDecision d = DecideHookAction(c.nCode, c.message, c.mouseData, c.visible);
        EXPECT_EQ(d.swallow, c.swallow) << c.what;
        // PostName prints both kinds as names, so a swapped post shows at once.
        EXPECT_EQ(d.post, c.post) << c.what << ": got " << PostName(d.post) << ", want " << PostName(c.post);
    }
}

// Sweeps 3 codes × 6 messages × 7 data words × 2 visibilities = 252 inputs to prove two rules over
// the whole grid rather than hand-picked rows: an event passed on never also posts, and any nCode
// other than 0 is never swallowed.
TEST(WheelHook, PassedEventsNeverPost) {
    // Whatever passes must not also post: the application under the cursor handles it alone.
    const uint32_t messages[] = {kMouseMove,      kLButtonDown,  kMsgMouseWheel,
                                 kMsgXButtonDown, kMsgXButtonUp, kMouseHWheel};
    // Data words cover no high word, both side buttons, button 3, and scroll deltas of +120, -120
    // and -1.
    const uint32_t data[] = {0, 0x00010000, 0x00020000, 0x00030000, 0x00780000, 0xFF880000, 0xFFFF0000};
    for (int nCode : {-1, 0, 1})
        for (uint32_t m : messages)
            for (uint32_t md : data)
                for (bool visible : {false, true}) {
                    HookDecision d = DecideHookAction(nCode, m, md, visible);
                    if (!d.swallow) {
                        EXPECT_EQ(d.post, HookPost::None) << std::hex << "msg 0x" << m << " data 0x" << md;
                    }
                    if (nCode != 0) {
                        EXPECT_FALSE(d.swallow);
                    }
                }
}

// The press point travels inside one 32-bit message parameter: each coordinate is held to the
// signed 16-bit range and stored as 16 bits, x in the low word and y in the high word. Worked
// value: {-2, 3} puts 0xFFFE in the low word and 0x0003 in the high word, giving 0x0003FFFE;
// {40000, -40000} comes back as {32767, -32768}.
TEST(WheelHook, PressPointSurvivesTheOpeningMessage) {
    struct Case {
        ScreenPoint in, out;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{640, 360}, {640, 360}},
        // Screens left of or above the primary one: each coordinate keeps its own sign.
        {{-1, -1}, {-1, -1}},
        {{-1920, 500}, {-1920, 500}},
        {{2559, -1440}, {2559, -1440}},
        {{32767, -32768}, {32767, -32768}},
        // Out of range: held at the edge, never wrapped to the other side.
        {{40000, -40000}, {32767, -32768}},
        {{-70000, 65536}, {-32768, 32767}},
    };
    for (const Case& c : cases) {
        // A round trip through both functions; the raw bit layout is pinned separately just after
        // the loop.
        ScreenPoint got = UnpackPressPoint(PackPressPoint(c.in));
        EXPECT_EQ(got.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(got.y, c.out.y) << c.in.x << "," << c.in.y;
    }
    // x in the low word, as the platform's own mouse messages carry it.
    EXPECT_EQ(PackPressPoint({-2, 3}), 0x0003FFFEu);
}

// ---------------------------------------------------------------------------------------------
// Cycle: opening and layer switch

TEST(WheelCycle, OpeningResetsFromAnyModeLayerAndHover) {
    // Hovered values include negatives and indexes past a five-sector list, so the reset must
    // clear any hover, not only a valid one.
    for (WheelMode mode : kAllModes)
        for (int layer : {0, 1})
            for (int hovered : {-2, -1, 0, 3, 4}) {
                WheelState s = StateOf(mode, layer, hovered);
                ResetForOpening(s);
                EXPECT_EQ(s.mode, WheelMode::Main);
                EXPECT_EQ(s.layer, kLayerMedia);
                EXPECT_EQ(s.hovered, kHoveredNone);
                // The press point belongs to the hook; the reset must leave it.
                EXPECT_EQ(s.pressPoint.x, 640);
                EXPECT_EQ(s.pressPoint.y, 360);
            }
}

// Deltas add up while they keep one sign; each full 120 flips the layer between MEDIA (0) and WEB
// (1) and the remainder carries over, while a delta of the other sign drops the sum and starts
// from itself. Traced: {100, 100, 40, 100} sums to 100, then 200 (flip, 80 left), then 120 (flip,
// 0 left), then 100, giving "0100". {-32768} is 273 whole notches, an odd count, so it ends on
// layer 1.
TEST(WheelCycle, ScrollFlipsOncePerNotchOfSummedDeltas) {
    // Each case scrolls from a fresh opening on MEDIA; deltas are the signed high words.
    struct Case {
        const char* what;
        std::vector<int16_t> deltas;
        // One digit per event: the value of s.layer after that event.
        std::string layers;  // the layer after each event
    };
    const Case cases[] = {
        {"one notch up", {120}, "1"},
        {"one notch down", {-120}, "1"},
        {"three notches one way", {-120, -120, -120}, "101"},
        {"ten steps of 12 (fine-grained wheel)", std::vector<int16_t>(10, 12), "0000000001"},
        {"a change of direction starts again", {100, -100, 100, -30, -90}, "00001"},
        {"leftover kept in the same direction", {100, 100, 40, 100}, "0100"},
        {"two notches in one event", {240}, "0"},
        {"most negative delta: 273 notches", {-32768}, "1"},
        {"delta 0 is no scroll", {0, 0}, "00"},
    };
    for (const Case& c : cases) {
        // Starts on WEB so ResetForOpening has something to undo; hovered is set to 2 before each
        // event so that event's effect on hover can be seen.
        WheelState s = StateOf(WheelMode::Main, kLayerWeb, 2);
        ResetForOpening(s);
        s.hovered = 2;
        std::string layers;
        for (int16_t d : c.deltas) {
            const int before = s.layer;
            // The delta is placed in the high word as an unsigned 16-bit pattern, e.g. -120
            // becomes 0xFF88 and the parameter 0xFF881234; 0x1234 fills the low word to show it is
            // ignored.
            const bool redraw = ApplyScroll(s, static_cast<uint32_t>(static_cast<uint16_t>(d)) << 16 | 0x1234);
            layers += static_cast<char>('0' + s.layer);
            // "two notches in one event" flips twice and lands on the same layer, so no redraw is
            // expected there.
            EXPECT_EQ(redraw, s.layer != before) << c.what << ": a redraw exactly when the layer changed";
            EXPECT_EQ(s.hovered, redraw ? kHoveredNone : 2) << c.what;
            s.hovered = 2;
        }
        EXPECT_EQ(layers, c.layers) << c.what;
        // Any real scroll makes the press a hold, flip or not.
        EXPECT_EQ(s.scrolled, c.deltas[0] != 0) << c.what;
    }
    // The next opening starts the sum afresh.
    WheelState t = StateOf(WheelMode::Main, 0, -1);
    ApplyScroll(t, 0x00640000);
    ResetForOpening(t);
    ApplyScroll(t, 0x00640000);
    EXPECT_EQ(t.layer, kLayerMedia);
    ResetForOpening(t);
    EXPECT_FALSE(t.scrolled);
}

// In FormatSub or SnipSub a scroll of any sign, or zero, returns false and leaves mode, layer,
// hover and press point exactly as they were.
TEST(WheelCycle, SubWheelsIgnoreScrolling) {
    for (WheelMode mode : {WheelMode::FormatSub, WheelMode::SnipSub})
        for (uint32_t wParam : {0x00780000u, 0xFF880000u, 0u})
            for (int hovered : {-2, -1, 1}) {
                WheelState s = StateOf(mode, 0, hovered);
                const WheelState before = s;
                EXPECT_FALSE(ApplyScroll(s, wParam)) << "a sub-wheel scroll must not redraw";
                ExpectSameState(s, before);
            }
}

// ---------------------------------------------------------------------------------------------
// Dispatch decision

TEST(WheelDispatch, NoSectorOrCentreCancelsInEveryMode) {
    // Both the defaults and an empty config, so the cancel cannot depend on any list contents.
    const WheelConfig c = Defaults();
    const WheelConfig empty;
    for (WheelMode mode : kAllModes)
        for (int layer : {0, 1})
            for (int hovered : {kHoveredNone, kHoveredCentre})
                for (const WheelConfig* cfg : {&c, &empty}) {
                    DispatchDecision d = DecideDispatch(StateOf(mode, layer, hovered), *cfg);
                    EXPECT_EQ(d.kind, DispatchKind::Cancel)
                        << "mode " << static_cast<int>(mode) << " layer " << layer << " hovered " << hovered;
                    EXPECT_EQ(d.action, MediaAction::None);
                    EXPECT_FALSE(d.logUrl);
                }
}

// One row of a sub-wheel table: the hovered index and the whole expected decision.
struct SubCase {
    int hovered;
    DispatchKind kind;
    MediaAction action;
    const wchar_t* argument;
};

// The format sub-wheel has four fixed sectors: three conversions whose argument names the format,
// then the return to the main wheel. Any index from 4 on cancels, unlike an index past the main
// list, which does nothing.
TEST(WheelDispatch, FormatSubWheelByIndex) {
    const SubCase cases[] = {
        {0, DispatchKind::RunAction, MediaAction::Convert, L"png"},
        {1, DispatchKind::RunAction, MediaAction::Convert, L"jpg"},
        {2, DispatchKind::RunAction, MediaAction::Convert, L"webp"},
        {3, DispatchKind::BackToMain, MediaAction::None, L""},
        {4, DispatchKind::Cancel, MediaAction::None, L""},
        {5, DispatchKind::Cancel, MediaAction::None, L""},
        {1000, DispatchKind::Cancel, MediaAction::None, L""},
    };
    // The sub-wheel does not depend on the configuration or the layer it was entered from.
    const WheelConfig full = Defaults();
    const WheelConfig empty;
    for (const SubCase& k : cases)
        for (int layer : {0, 1})
            for (const WheelConfig* cfg : {&full, &empty}) {
                DispatchDecision d = DecideDispatch(StateOf(WheelMode::FormatSub, layer, k.hovered), *cfg);
                EXPECT_EQ(d.kind, k.kind) << "index " << k.hovered;
                EXPECT_EQ(d.action, k.action) << "index " << k.hovered;
                EXPECT_EQ(d.argument, k.argument) << "index " << k.hovered;
                EXPECT_FALSE(d.logUrl);
            }
}

// Three fixed sectors: area crop, full screen, then the return; any index from 3 on cancels.
TEST(WheelDispatch, SnipSubWheelByIndex) {
    const SubCase cases[] = {
        {0, DispatchKind::RunAction, MediaAction::AreaCrop, L""},
        {1, DispatchKind::RunAction, MediaAction::FullScreen, L""},
        {2, DispatchKind::BackToMain, MediaAction::None, L""},
        {3, DispatchKind::Cancel, MediaAction::None, L""},
        {4, DispatchKind::Cancel, MediaAction::None, L""},
        {99, DispatchKind::Cancel, MediaAction::None, L""},
    };
    const WheelConfig full = Defaults();
    const WheelConfig empty;
    for (const SubCase& k : cases)
        for (int layer : {0, 1})
            for (const WheelConfig* cfg : {&full, &empty}) {
                DispatchDecision d = DecideDispatch(StateOf(WheelMode::SnipSub, layer, k.hovered), *cfg);
                EXPECT_EQ(d.kind, k.kind) << "index " << k.hovered;
                EXPECT_EQ(d.action, k.action) << "index " << k.hovered;
                EXPECT_EQ(d.argument, k.argument) << "index " << k.hovered;
                EXPECT_FALSE(d.logUrl);
            }
}

TEST(WheelDispatch, MediaTargetsAreMatchedWholeAndCaseSensitive) {
    struct Case {
        const wchar_t* target;
        DispatchKind kind;
        MediaAction action;
        const wchar_t* argument;
    };
    const Case cases[] = {
        {L"action:format", DispatchKind::EnterFormatSub, MediaAction::None, L""},
        {L"action:pdf", DispatchKind::RunAction, MediaAction::Pdf, L""},
        {L"action:screenshot", DispatchKind::EnterSnipSub, MediaAction::None, L""},
        {L"action:compress", DispatchKind::RunAction, MediaAction::Compress, L""},
        {L"action:split", DispatchKind::RunAction, MediaAction::Split, L""},
        {L"http://x", DispatchKind::OpenUrl, MediaAction::None, L"http://x"},
        {L"https://www.google.com/search?q=a b", DispatchKind::OpenUrl, MediaAction::None,
         L"https://www.google.com/search?q=a b"},
        {L"http", DispatchKind::OpenUrl, MediaAction::None, L"http"},
        {L"httpfoo", DispatchKind::OpenUrl, MediaAction::None, L"httpfoo"},
        // Everything below matches no row: the wheel stays as it is.
        {L"Action:PDF", DispatchKind::Nothing, MediaAction::None, L""},
        {L"action:PDF", DispatchKind::Nothing, MediaAction::None, L""},
        {L"action:pdf ", DispatchKind::Nothing, MediaAction::None, L""},
        {L" action:pdf", DispatchKind::Nothing, MediaAction::None, L""},
        {L"action:Format", DispatchKind::Nothing, MediaAction::None, L""},
        {L"action:", DispatchKind::Nothing, MediaAction::None, L""},
        {L"action:convert", DispatchKind::Nothing, MediaAction::None, L""},
        {L"HTTP://x", DispatchKind::Nothing, MediaAction::None, L""},
        {L"Http://x", DispatchKind::Nothing, MediaAction::None, L""},
        {L"htt", DispatchKind::Nothing, MediaAction::None, L""},
        {L" http://x", DispatchKind::Nothing, MediaAction::None, L""},
        {L"www.google.com", DispatchKind::Nothing, MediaAction::None, L""},
        {L"ftp://x", DispatchKind::Nothing, MediaAction::None, L""},
        {L"", DispatchKind::Nothing, MediaAction::None, L""},
    };
    for (const Case& k : cases) {
        const WheelConfig c = MediaWithTargetAt2(k.target);
        // The target sits at index 2 between other actions, so a lookup at the wrong index yields
        // a different action.
        DispatchDecision d = DecideDispatch(StateOf(WheelMode::Main, kLayerMedia, 2), c);
        EXPECT_EQ(d.kind, k.kind) << "target \"" << WideToUtf8(k.target) << "\"";
        EXPECT_EQ(d.action, k.action) << "target index 2";
        EXPECT_EQ(d.argument, k.argument);
        EXPECT_FALSE(d.logUrl) << "media-layer addresses are opened without the log line";
    }
}

// The default media list holds five sectors in the order format, PDF, screenshot, compress, split.
// Any index from 5 on, even 1 << 30, does Nothing, and no default media sector carries an
// argument.
TEST(WheelDispatch, DefaultMediaSectorsByIndex) {
    const WheelConfig c = Defaults();
    struct Case {
        int hovered;
        DispatchKind kind;
        MediaAction action;
    };
    const Case cases[] = {
        {0, DispatchKind::EnterFormatSub, MediaAction::None}, {1, DispatchKind::RunAction, MediaAction::Pdf},
        {2, DispatchKind::EnterSnipSub, MediaAction::None},   {3, DispatchKind::RunAction, MediaAction::Compress},
        {4, DispatchKind::RunAction, MediaAction::Split},     {5, DispatchKind::Nothing, MediaAction::None},
        {6, DispatchKind::Nothing, MediaAction::None},        {1 << 30, DispatchKind::Nothing, MediaAction::None},
    };
    for (const Case& k : cases) {
        DispatchDecision d = DecideDispatch(StateOf(WheelMode::Main, kLayerMedia, k.hovered), c);
        EXPECT_EQ(d.kind, k.kind) << "index " << k.hovered;
        EXPECT_EQ(d.action, k.action) << "index " << k.hovered;
        EXPECT_TRUE(d.argument.empty());
    }
}

// For each pair of list lengths the expected kind switches exactly at that layer's own length,
// e.g. index 2 on a two-sector media list does Nothing even when the web list is longer.
TEST(WheelDispatch, IndexAtOrPastListEndDoesNothing) {
    // Each layer is judged by its own list: a long web list must not make a short media index valid.
    for (size_t mediaLen = 0; mediaLen <= kMaxSectorsPerLayer; ++mediaLen)
        for (size_t webLen = 0; webLen <= kMaxSectorsPerLayer; ++webLen) {
            WheelConfig c;
            for (size_t i = 0; i < mediaLen; ++i) AppendSector(c, kLayerMedia, {L"m", L"action:pdf"});
            for (size_t i = 0; i < webLen; ++i) AppendSector(c, kLayerWeb, {L"w", L"https://w/"});
            for (int h = 0; h <= 5; ++h) {
                DispatchDecision media = DecideDispatch(StateOf(WheelMode::Main, kLayerMedia, h), c);
                const bool inMedia = static_cast<size_t>(h) < mediaLen;
                EXPECT_EQ(media.kind, inMedia ? DispatchKind::RunAction : DispatchKind::Nothing)
                    << "media length " << mediaLen << " index " << h;
                DispatchDecision web = DecideDispatch(StateOf(WheelMode::Main, kLayerWeb, h), c);
                EXPECT_EQ(web.kind, static_cast<size_t>(h) < webLen ? DispatchKind::OpenUrl : DispatchKind::Nothing)
                    << "web length " << webLen << " index " << h;
            }
        }
}

// On the web layer the target is never parsed: every string, including action names, plain text
// and the empty string, opens as an address and sets logUrl, which a media-layer address never
// does.
TEST(WheelDispatch, WebTargetsAreAlwaysOpenedAndLogged) {
    const wchar_t* targets[] = {
        L"https://www.youtube.com/", L"http://x", L"HTTP://X", L"action:pdf", L"action:format",
        L"action:screenshot",        L"",         L"not a url", L"mailto:a@b.c",
    };
    for (const wchar_t* target : targets) {
        WheelConfig c;
        // Media sector at the same index with a different target: the web layer must not read it.
        AppendSector(c, kLayerMedia, {L"m0", L"action:compress"});
        AppendSector(c, kLayerMedia, {L"m1", L"action:format"});
        AppendSector(c, kLayerWeb, {L"w0", L"https://first/"});
        AppendSector(c, kLayerWeb, {L"w1", target});
        DispatchDecision d = DecideDispatch(StateOf(WheelMode::Main, kLayerWeb, 1), c);
        EXPECT_EQ(d.kind, DispatchKind::OpenUrl) << "\"" << WideToUtf8(target) << "\"";
        EXPECT_EQ(d.action, MediaAction::None);
        EXPECT_EQ(d.argument, target);
        EXPECT_TRUE(d.logUrl);
    }
}

// The decision's argument must be its own copy. After the source sector is edited, both lists are
// cleared and their storage is released by shrink_to_fit, the decisions still hold the addresses
// they were made with. The web one is the default list's third address, read before the edit.
TEST(WheelDispatch, DecisionOwnsItsAddress) {
    // The address must outlive edits of the list made while the browser starts.
    WheelConfig c = Defaults();
    DispatchDecision web = DecideDispatch(StateOf(WheelMode::Main, kLayerWeb, 2), c);
    WheelConfig m = MediaWithTargetAt2(L"https://media/");
    DispatchDecision media = DecideDispatch(StateOf(WheelMode::Main, kLayerMedia, 2), m);
    UpdateSector(c, kLayerWeb, 2, L"x", L"https://changed/");
    ClearLayer(c, kLayerWeb);
    ClearLayer(m, kLayerMedia);
    c.layers[kLayerWeb].shrink_to_fit();
    m.layers[kLayerMedia].shrink_to_fit();
    EXPECT_EQ(web.argument, L"https://github.com/");
    EXPECT_EQ(media.argument, L"https://media/");
}

// ---------------------------------------------------------------------------------------------
// State after the decision

TEST(WheelDispatch, ApplyStateEntersAndLeavesSubWheelsOnly) {
    // changes is the expected return of ApplyDispatchState; mode is checked only when it is true.
    struct Case {
        DispatchKind kind;
        bool changes;
        WheelMode mode;
    };
    const Case cases[] = {
        {DispatchKind::EnterFormatSub, true, WheelMode::FormatSub},
        {DispatchKind::EnterSnipSub, true, WheelMode::SnipSub},
        {DispatchKind::BackToMain, true, WheelMode::Main},
        {DispatchKind::Cancel, false, WheelMode::Main},
        {DispatchKind::RunAction, false, WheelMode::Main},
        {DispatchKind::OpenUrl, false, WheelMode::Main},
        {DispatchKind::Nothing, false, WheelMode::Main},
    };
    // 7 kinds × 3 starting modes × 2 layers. Only the three navigation kinds change the state:
    // they set the mode, clear the hover and keep the layer and press point. Every other kind,
    // RunAction and OpenUrl included, leaves the state exactly as it was.
    for (const Case& k : cases)
        for (WheelMode from : kAllModes)
            for (int layer : {0, 1}) {
                // Hovered 3 is set so that clearing it can be seen.
                WheelState s = StateOf(from, layer, 3);
                const WheelState before = s;
                // Only kind is varied; the rest of the decision keeps its default values.
                DispatchDecision d;
                d.kind = k.kind;
                EXPECT_EQ(ApplyDispatchState(s, d), k.changes) << "kind " << static_cast<int>(k.kind);
                if (k.changes) {
                    EXPECT_EQ(s.mode, k.mode);
                    EXPECT_EQ(s.hovered, kHoveredNone);
                    EXPECT_EQ(s.layer, layer) << "the layer stays across sub-wheels";
                    EXPECT_EQ(s.pressPoint.x, before.pressPoint.x) << "the wheel does not move";
                    EXPECT_EQ(s.pressPoint.y, before.pressPoint.y);
                } else {
                    ExpectSameState(s, before);
                }
            }
}

TEST(WheelDispatch, FormatRoundTripAndConvert) {
    // Release on "Format Image", then "Kembali", then "Screenshot" → "Full Screen", then "Format Image" → "JPG".
    const WheelConfig c = Defaults();
    // Index 0 of the default media list is the format sector, so the decision is EnterFormatSub
    // and applying it clears the hover.
    WheelState s = StateOf(WheelMode::Main, kLayerMedia, 0);
    EXPECT_TRUE(ApplyDispatchState(s, DecideDispatch(s, c)));
    EXPECT_EQ(s.mode, WheelMode::FormatSub);
    EXPECT_EQ(s.hovered, kHoveredNone);

    // Index 3 of the format sub-wheel is the return; the layer chosen before entering survives the
    // round trip.
    s.hovered = 3;
    EXPECT_TRUE(ApplyDispatchState(s, DecideDispatch(s, c)));
    EXPECT_EQ(s.mode, WheelMode::Main);
    EXPECT_EQ(s.layer, kLayerMedia);

    // Back on the main wheel, index 2 is the screenshot sector, which enters SnipSub.
    s.hovered = 2;
    EXPECT_TRUE(ApplyDispatchState(s, DecideDispatch(s, c)));
    EXPECT_EQ(s.mode, WheelMode::SnipSub);
    s.hovered = 1;
    DispatchDecision shot = DecideDispatch(s, c);
    EXPECT_EQ(shot.action, MediaAction::FullScreen);
    // RunAction changes no state, so ApplyDispatchState returns false and the wheel stays in
    // SnipSub.
    EXPECT_FALSE(ApplyDispatchState(s, shot));

    // A fresh state, since s is now in SnipSub; index 1 of the format sub-wheel converts with the
    // argument "jpg".
    WheelState f = StateOf(WheelMode::Main, kLayerMedia, 0);
    ApplyDispatchState(f, DecideDispatch(f, c));
    f.hovered = 1;
    DispatchDecision jpg = DecideDispatch(f, c);
    EXPECT_EQ(jpg.kind, DispatchKind::RunAction);
    EXPECT_EQ(jpg.action, MediaAction::Convert);
    EXPECT_EQ(jpg.argument, L"jpg");
}

// ResetOnHide empties both file vectors and releases their storage, and clears the hover, but
// leaves mode, layer and press point. Only the next ResetForOpening returns mode and layer to Main
// and MEDIA.
TEST(WheelCycle, HidingDropsTheFilesAndTheHoverButKeepsModeAndLayer) {
    WheelState s;
    s.mode = WheelMode::SnipSub;
    s.layer = 1;
    s.hovered = 2;
    s.pressPoint = {10, 20};
    std::vector<std::wstring> files(100, L"C:\\foto\\a.png");
    std::vector<std::wstring> pdfs(10, L"C:\\foto\\a.pdf");
    ResetOnHide(s, files, pdfs);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(files.capacity(), 0u) << "the storage goes too, so the idle program stays small";
    EXPECT_EQ(pdfs.capacity(), 0u) << "the PDFs selected at the opening go with the targets";
    EXPECT_EQ(s.hovered, kHoveredNone);
    EXPECT_EQ(s.mode, WheelMode::SnipSub);
    EXPECT_EQ(s.layer, 1);
    EXPECT_EQ(s.pressPoint.x, 10);
    ResetForOpening(s);
    EXPECT_EQ(s.mode, WheelMode::Main);
    EXPECT_EQ(s.layer, 0);
}

// The selection of each opening arrives later; only the awaited one of the opening on the screen
// may become the wheel's files. Each row is one event in a run of openings.
TEST(WheelSelectionWait, OnlyTheAwaitedSelectionOfTheShowingOpeningIsTaken) {
    // Open calls BeginOpening and expects the number it returns; Arrive judges a result that
    // carries a number; Stop abandons the wait.
    enum Event { Open, Arrive, Stop };
    struct Row {
        Event event;
        uint32_t opening;  // Open: the number expected; Arrive: the result's number
        bool wheelOpen;
        SelectionArrival want;
        // The expected wait.pending after the row, checked after every row.
        bool pendingAfter;
    } rows[] = {
        {Open, 1, true, {}, true},
        {Arrive, 1, true, SelectionArrival::Take, false},
        {Arrive, 1, true, SelectionArrival::Closed, false},  // a second copy of the same result
        {Open, 2, true, {}, true},
        {Open, 3, true, {}, true},  // pressed again before the first result came
        {Arrive, 2, true, SelectionArrival::Stale, true},
        {Arrive, 3, true, SelectionArrival::Take, false},
        {Open, 4, true, {}, true},
        {Arrive, 4, false, SelectionArrival::Closed, false},  // the wheel was cancelled meanwhile
        {Open, 5, true, {}, true},
        {Stop, 5, true, {}, false},  // an action stopped waiting: the late result is dropped
        {Arrive, 5, true, SelectionArrival::Closed, false},
        {Arrive, 4, true, SelectionArrival::Stale, false},
    };
    // Rules traced by the rows: a number other than the current opening is Stale and leaves
    // pending as it was (result 2 while 3 is awaited). The current number is Taken only while
    // pending and with the wheel open. Otherwise, whether it is a duplicate, arrives after the
    // wheel closed or after a stopped wait, it is Closed. Take and Closed both end the wait.
    SelectionWait wait;
    // A new SelectionWait waits for nothing.
    EXPECT_FALSE(wait.pending);
    int line = 0;
    for (const Row& r : rows) {
        ++line;
        switch (r.event) {
        case Open: EXPECT_EQ(BeginOpening(wait), r.opening) << "row " << line; break;
        case Arrive: EXPECT_EQ(JudgeArrival(wait, r.opening, r.wheelOpen), r.want) << "row " << line; break;
        case Stop: StopWaiting(wait); break;
        }
        EXPECT_EQ(wait.pending, r.pendingAfter) << "row " << line;
    }
}

// Each BeginOpening adds one to the opening number and skips 0 on wrapping: from UINT32_MAX the
// next number is 1, so a result tagged 0 never matches and is judged Stale.
TEST(WheelSelectionWait, NumbersNeverRepeatZeroAfterWrapping) {
    SelectionWait wait;
    wait.opening = UINT32_MAX;
    EXPECT_EQ(BeginOpening(wait), 1u);
    EXPECT_EQ(JudgeArrival(wait, 0, true), SelectionArrival::Stale);
    EXPECT_EQ(JudgeArrival(wait, 1, true), SelectionArrival::Take);
}
