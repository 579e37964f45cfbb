// Where the wheel opens and how the selection detected beside it reaches the wheel and the actions.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "config/wheel_config.h"
#include "fake_shell_win.h"
#include "targets/explorer_win.h"
#include "targets/targets_win.h"
#include "wheel/geometry.h"
#include "wheel/wheel_picture.h"
#include "wheel/wheel_win.h"
#include "wheel_test_util.h"
#include "win_test_util.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps until done() holds or the deadline passes.
template <class Done>
bool PumpUntil(Done done, DWORD ms = 5000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Pump();
        Sleep(5);
    }
    return true;
}

MediaAction seenAction = MediaAction::None;
std::vector<std::wstring> seenTargets;
void RecordAction(MediaAction action, const std::wstring&, const DetectedSelection& chosen) {
    seenAction = action;
    seenTargets = chosen.images;
}

// The detection stand-in: held until the gate opens, then names one file after its call's number.
HANDLE gate = nullptr;
std::atomic<int> detections{0};
DetectedSelection GatedDetect(HWND) {
    WaitForSingleObject(gate, 10000);
    const int n = ++detections;
    return {{L"C:\\foto\\call" + std::to_wstring(n) + L".png", L"C:\\foto\\b.jpg"}, {}};
}

class WheelOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(FreshWheelWindow(), nullptr);
        selectionWait = SelectionWait{};
        gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        detections = 0;
        seenAction = MediaAction::None;
        seenTargets.clear();
        previousRunner = mediaActionRunner;
        mediaActionRunner = RecordAction;
    }
    void TearDown() override {
        SetEvent(gate);
        StopDetectionThread();
        mediaActionRunner = previousRunner;
        HideWheel(wheelWindow);
        Pump();
        CloseHandle(gate);
    }
    void StartGated() {
        DetectionThreadSetup setup;
        setup.notify = wheelWindow;
        setup.message = WM_APP_SELECTIONREADY;
        setup.detect = GatedDetect;
        ASSERT_TRUE(StartDetectionThread(setup));
    }
    // Aims at "Image to PDF" (sector 1 of the default media list) and releases there.
    void ReleaseOnImageToPdf() {
        const WheelMetrics m = MetricsForDpi(wheelState.dpi);
        SendMessageW(wheelWindow, WM_MOUSEMOVE, 0, MAKELPARAM(m.centre - m.centre / 3, m.centre + m.centre / 2));
        ASSERT_EQ(wheelState.hovered, 1);
        SendMessageW(wheelWindow, WM_APP_WHEELRELEASE, kHeldRelease, 0);
    }
    MediaActionRunner previousRunner = nullptr;
};

RECT PrimaryWorkArea() {
    MONITORINFO info = {sizeof(info)};
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

}  // namespace

// Pressed at an edge or a corner the wheel moves inside the work area and brings the pointer to its
// centre; pressed where it fits it stays on the press and leaves the pointer alone.
TEST_F(WheelOpeningTest, EdgesAndCornersKeepTheWheelWholeWithThePointerAtItsCentre) {
    const RECT work = PrimaryWorkArea();
    const WheelMetrics m = MetricsForDpi(MonitorDpiAt({work.left + 1, work.top + 1}));
    ASSERT_GE(work.right - work.left, m.size);
    ASSERT_GE(work.bottom - work.top, m.size);
    const LONG midX = (work.left + work.right) / 2, midY = (work.top + work.bottom) / 2;
    const struct {
        const char* what;
        POINT press;
        bool moves;
    } presses[] = {
        {"right edge", {work.right - 1, midY}, true},
        {"top-left corner", {work.left, work.top}, true},
        {"just above the bottom of the work area", {midX, work.bottom - 1}, true},
        {"bottom-right corner", {work.right - 1, work.bottom - 1}, true},
        {"middle", {midX, midY}, false},
    };
    for (const auto& p : presses) {
        SetCursorPos(work.left + 7, work.top + 9);
        SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({p.press.x, p.press.y}), 0);
        ASSERT_TRUE(IsWindowVisible(wheelWindow)) << p.what;
        RECT r;
        GetWindowRect(wheelWindow, &r);
        EXPECT_GE(r.left, work.left) << p.what;
        EXPECT_GE(r.top, work.top) << p.what;
        EXPECT_LE(r.right, work.right) << p.what;
        EXPECT_LE(r.bottom, work.bottom) << p.what;
        EXPECT_EQ(r.right - r.left, m.size) << p.what;
        EXPECT_EQ(wheelState.pressPoint.x, r.left + m.centre) << p.what;
        EXPECT_EQ(wheelState.pressPoint.y, r.top + m.centre) << p.what;
        POINT cursor;
        GetCursorPos(&cursor);
        if (p.moves) {
            EXPECT_EQ(cursor.x, wheelState.pressPoint.x) << p.what;
            EXPECT_EQ(cursor.y, wheelState.pressPoint.y) << p.what;
        } else {
            EXPECT_EQ(wheelState.pressPoint.x, p.press.x) << p.what;
            EXPECT_EQ(cursor.x, work.left + 7) << p.what << ": the pointer is left where it is";
        }
        // The sub-wheel opens where the main wheel is.
        SendMessageW(wheelWindow, WM_MOUSEMOVE, 0, MAKELPARAM(m.centre + m.centre / 2, m.centre + 10));
        SendMessageW(wheelWindow, WM_APP_WHEELRELEASE, kHeldRelease, 0);
        ASSERT_EQ(wheelState.mode, WheelMode::FormatSub) << p.what;
        RECT sub;
        GetWindowRect(wheelWindow, &sub);
        EXPECT_EQ(sub.left, r.left) << p.what;
        EXPECT_EQ(sub.top, r.top) << p.what;
        HideWheel(wheelWindow);
    }
    Pump();
}

// The wheel shows before the selection is in; a release on an action waits for it, so the action
// sees what was selected at the press.
TEST_F(WheelOpeningTest, ShownBeforeTheSelectionAndTheActionWaitsForIt) {
    StartGated();
    SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({400, 300}), 0);
    EXPECT_TRUE(IsWindowVisible(wheelWindow)) << "on the screen while the detection is held";
    EXPECT_TRUE(selectionWait.pending);
    EXPECT_TRUE(targets.empty());
    SetEvent(gate);
    ReleaseOnImageToPdf();
    EXPECT_EQ(seenAction, MediaAction::Pdf);
    EXPECT_EQ(seenTargets, (std::vector<std::wstring>{L"C:\\foto\\call1.png", L"C:\\foto\\b.jpg"}));
    EXPECT_TRUE(targets.empty()) << "emptied once the action returned";
    Pump();  // the result's notice comes after it was taken: nothing changes
    EXPECT_TRUE(targets.empty());
}

TEST_F(WheelOpeningTest, TheCountAppearsWhenTheSelectionArrives) {
    StartGated();
    SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({400, 300}), 0);
    ASSERT_TRUE(selectionWait.pending);
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil([] { return !selectionWait.pending; }));
    EXPECT_EQ(targets.size(), 2u);
    EXPECT_TRUE(IsWindowVisible(wheelWindow));
}

// A second press before the first selection is in: only the second opening's selection is shown.
TEST_F(WheelOpeningTest, AnEarlierOpeningsSelectionIsNeverTaken) {
    StartGated();
    SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({400, 300}), 0);
    Sleep(100);  // the first request is being served (held at the gate)
    SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({420, 320}), 0);
    const uint32_t second = selectionWait.opening;
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil([] { return !selectionWait.pending; }));
    EXPECT_EQ(selectionWait.opening, second);
    ASSERT_EQ(detections.load(), 2) << "each opening was detected";
    Pump();
    EXPECT_EQ(targets, (std::vector<std::wstring>{L"C:\\foto\\call2.png", L"C:\\foto\\b.jpg"}));
}

// A detection that never answers holds the action back for the bounded wait only, and its late
// answer does not come back to life afterwards.
TEST_F(WheelOpeningTest, AHungDetectionEndsTheWaitWithNoSelection) {
    StartGated();
    SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({400, 300}), 0);
    const DWORD start = GetTickCount();
    ReleaseOnImageToPdf();
    const DWORD waited = GetTickCount() - start;
    EXPECT_EQ(seenAction, MediaAction::Pdf);
    EXPECT_TRUE(seenTargets.empty());
    EXPECT_GE(waited + 50, kSelectionWaitMs) << "it did wait for the selection";
    EXPECT_FALSE(selectionWait.pending);
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil([] { return detections.load() == 1; }));
    Sleep(50);
    Pump();
    EXPECT_TRUE(targets.empty()) << "the late selection is dropped";
    EXPECT_NE(LogText().find(L"no selection after 2000 ms, going on without one"), std::wstring::npos);
}

TEST_F(WheelOpeningTest, CancelledBeforeTheSelectionLeavesNoFiles) {
    StartGated();
    SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({400, 300}), 0);
    SendMessageW(wheelWindow, WM_RBUTTONDOWN, 0, MAKELPARAM(170, 170));
    EXPECT_FALSE(IsWindowVisible(wheelWindow));
    SetEvent(gate);
    ASSERT_TRUE(PumpUntil([] { return detections.load() == 1; }));
    Sleep(50);
    Pump();
    EXPECT_TRUE(targets.empty());
}

namespace {

// A shell-windows object whose Explorer can go away: then every call fails as a broken connection does.
class GoneShellWindows : public fake::ShellWindows {
public:
    bool gone = false;
    HRESULT STDMETHODCALLTYPE get_Count(LONG* n) override {
        if (gone) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
        return fake::ShellWindows::get_Count(n);
    }
};

GoneShellWindows* madeObjects[4] = {};
std::atomic<int> made{0};
HRESULT MakeFake(IShellWindows** out) {
    const int i = made++;
    if (i >= 4) return E_FAIL;
    madeObjects[i]->AddRef();
    *out = madeObjects[i];
    return S_OK;
}

}  // namespace

// The shell-windows object is made once and kept; when it stops answering it is made again, and
// the thread gives back every reference it took.
TEST_F(WheelOpeningTest, TheShellWindowsObjectIsKeptAndMadeAgainWhenItsExplorerIsGone) {
    GoneShellWindows objects[4];
    for (int i = 0; i < 4; ++i) madeObjects[i] = &objects[i];
    made = 0;
    DetectionThreadSetup setup;
    setup.notify = wheelWindow;
    setup.message = WM_APP_SELECTIONREADY;
    setup.makeShellWindows = MakeFake;
    ASSERT_TRUE(StartDetectionThread(setup));
    auto openAndWait = [&] {
        SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint({400, 300}), 0);
        return PumpUntil([] { return !selectionWait.pending; });
    };
    ASSERT_TRUE(openAndWait());
    ASSERT_TRUE(openAndWait());
    EXPECT_EQ(made.load(), 1) << "made once at the start, kept for both openings";
    objects[0].gone = true;
    ASSERT_TRUE(openAndWait());
    EXPECT_EQ(made.load(), 2) << "made again after its Explorer went away";
    ASSERT_TRUE(openAndWait());
    EXPECT_EQ(made.load(), 2);
    StopDetectionThread();
    EXPECT_EQ(fake::UnbalancedFakes(), "");
    const std::wstring log = LogText();
    EXPECT_NE(log.find(L"IShellWindows kept from an earlier opening, pSW="), std::wstring::npos);
    EXPECT_NE(log.find(L"stopped answering hr=0x800706BA; making it again"), std::wstring::npos);
}

// While the selection is read the centre carries the counting mark in the accent colour, and only then.
TEST(WheelCountingMark, IsPaintedInTheAccentColourBelowTheDots) {
    ApplyDefaultWheelConfig(wheelConfig);
    auto accentInMarkBox = [](bool counting) {
        std::vector<uint32_t> px(340 * 340, 0);
        WheelPicture picture;
        BuildWheelPicture(WheelState{}, wheelConfig, 0, picture, counting);
        EXPECT_TRUE(PaintWheelPicture(px.data(), picture, nullptr));
        int n = 0;
        for (int y = 180; y < 194; ++y)
            for (int x = 135; x < 205; ++x) {
                const uint32_t v = px[static_cast<size_t>(y) * 340 + x];
                const int a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
                // Premultiplied over the near-black disc: blue clearly above red marks the accent.
                if (a > 200 && b > 120 && b > r + 80 && g > r + 40) ++n;
            }
        return n;
    };
    EXPECT_GT(accentInMarkBox(true), 4);
    EXPECT_EQ(accentInMarkBox(false), 0);
}
