#include "wheel/wheel_win.h"

#include <windowsx.h>
#include <shellapi.h>

#include <set>
#include <utility>

#include "base/dpi_win.h"
#include "base/log_line.h"
#include "config/wheel_actions.h"
#include "config/general_settings.h"
#include "config/wheel_config.h"
#include "targets/targets_win.h"
#include "wheel/geometry.h"
#include "wheel/side_buttons.h"
#include "wheel/wheel_logic.h"

HWND wheelWindow = nullptr;
WheelState wheelState;
SelectionWait selectionWait;

namespace {

const wchar_t kWheelClass[] = L"TarvixWheelClass";

// The opening's press as it was, before the wheel was placed: where the pointer was and which
// window had the foreground. A tap gives the click back there.
ScreenPoint openingPress;
HWND openingForeground = nullptr;

void OpenThroughShell(const std::wstring& target) {
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The work area (the monitor less its taskbars) and DPI of the monitor under the press.
struct PressMonitor {
    WorkArea work;
    int32_t dpi = kBaseDpi;
};

PressMonitor MonitorAt(ScreenPoint press) {
    PressMonitor out;
    HMONITOR monitor = MonitorFromPoint(POINT{press.x, press.y}, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {sizeof(info)};
    if (monitor && GetMonitorInfoW(monitor, &info)) {
        out.work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    } else {
        // Without the monitor's facts the wheel stays centred on the press, as large as it is.
        LogMessage(L"OpenWheel: GetMonitorInfoW failed, err=%lu", GetLastError());
        out.work = {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    }
    out.dpi = MonitorDpi(monitor);
    return out;
}

void ShowCurrentSelection(HWND hwnd, uint32_t opening, DetectedSelection found) {
    KeepDetectedSelection(std::move(found));
    LogMessage(L"Step 3: Selection of opening %u in (count=%zu), RenderWheel", opening, targets.size());
    RenderWheel(hwnd);
}

// A media sector whose target no action knows does nothing and shows no glyph. The log says so
// once per target for the life of the process, whether it came from the file or the settings.
void ReportUnknownTargets(const WheelConfig& config) {
    static std::set<std::wstring> reported;
    for (size_t i = 0; i < LayerLength(config, kLayerMedia); ++i) {
        const WheelSector* sector = SectorAt(config, kLayerMedia, i);
        if (!IsUnknownMediaTarget(sector->target) || !reported.insert(sector->target).second) continue;
        LogMessage(L"Wheel: media sector \"%ls\" has the unknown target \"%ls\": it does nothing and shows no glyph",
                   sector->label.c_str(), sector->target.c_str());
    }
}

void OpenWheel(HWND hwnd, ScreenPoint press, HWND foreground) {
    LogMessage(L"=== WM_APP_OPENWHEEL received ===");
    ReportUnknownTargets(wheelConfig);
    ResetForOpening(wheelState);
    openingPress = press;
    openingForeground = foreground;
    // The files of an earlier opening are not this one's; until the new selection is in, none are.
    KeepDetectedSelection({});
    const uint32_t opening = BeginOpening(selectionWait);
    // Drawn at the DPI of the monitor under the press; the hit test reads the same value.
    const PressMonitor monitor = MonitorAt(press);
    wheelState.dpi = monitor.dpi;
    const WheelMetrics m = MetricsForDpi(wheelState.dpi);
    const WheelPlacement place = PlaceWheel(press, monitor.work, m);
    wheelState.pressPoint = place.centre;
    LogMessage(L"Step 1: Reset UI state, SetWindowPos at centre (%d,%d) for the press at (%d,%d), RenderWheel, "
               L"SetForegroundWindow",
               place.centre.x, place.centre.y, press.x, press.y);
    // Every sector must be reachable: the wheel moved inward, so the pointer goes to its centre,
    // which also leaves no sector hovered at the start.
    if (place.moved) SetCursorPos(place.centre.x, place.centre.y);
    SetWindowPos(hwnd, HWND_TOPMOST, place.origin.x, place.origin.y, m.size, m.size, SWP_SHOWWINDOW);
    RenderWheel(hwnd);
    // With the focus on the wheel, a click elsewhere takes it away and the focus-loss path hides it.
    SetForegroundWindow(hwnd);

    // Logged before the request: the detection thread's own lines follow it.
    LogMessage(L"Step 2: DetectSelectedFiles with saved foreground=%p, opening %u", static_cast<void*>(foreground),
               opening);
    if (RequestDetection(opening, foreground)) return;
    // No detection thread: read the selection here, the wheel already showing.
    DetectedSelection found = DetectSelectedFiles(foreground);
    StopWaiting(selectionWait);
    ShowCurrentSelection(hwnd, opening, std::move(found));
}

void SelectionArrived(HWND hwnd, uint32_t opening) {
    switch (JudgeArrival(selectionWait, opening, IsWindowVisible(hwnd) != FALSE)) {
    case SelectionArrival::Take: {
        DetectedSelection found;
        if (TakeDetection(opening, 0, found)) ShowCurrentSelection(hwnd, opening, std::move(found));
        break;
    }
    case SelectionArrival::Stale:
        LogMessage(L"Step 3: Selection of opening %u dropped: opening %u is showing", opening, selectionWait.opening);
        break;
    case SelectionArrival::Closed:
        LogMessage(L"Step 3: Selection of opening %u dropped: the wheel no longer waits for it", opening);
        break;
    }
}

// An action works on what was selected at the press: a release before the selection is in waits
// for it, but not for ever (a hung Explorer must not freeze the wheel).
void AwaitSelection(HWND hwnd) {
    if (!selectionWait.pending) return;
    const uint32_t opening = selectionWait.opening;
    LogMessage(L"DispatchWheelSelection: waiting for the selection of opening %u", opening);
    DetectedSelection found;
    if (TakeDetection(opening, kSelectionWaitMs, found)) {
        StopWaiting(selectionWait);
        ShowCurrentSelection(hwnd, opening, std::move(found));
        return;
    }
    StopWaiting(selectionWait);
    LogMessage(L"DispatchWheelSelection: no selection after %lu ms, going on without one", kSelectionWaitMs);
}

}  // namespace

MediaActionRunner mediaActionRunner = RunMediaAction;

bool RegisterWheelClass(HINSTANCE instance) {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = WheelWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWheelClass;
    return RegisterClassExW(&wc) != 0;
}

HWND CreateWheelWindow(HINSTANCE instance) {
    wheelWindow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kWheelClass, L"", WS_POPUP, 0, 0,
                                  kWheelSize, kWheelSize, nullptr, nullptr, instance, nullptr);
    return wheelWindow;
}

namespace {

// Everything of the hide step but taking the window off the screen.
void FinishHide() {
    ResetOnHide(wheelState, targets, selectedPdfs);
    // Idle, the resident program should hold as little memory as the system allows.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

}  // namespace

void HideWheel(HWND hwnd) {
    if (IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_HIDE);
    // A selection still on its way belongs to a wheel that is gone.
    StopWaiting(selectionWait);
    FinishHide();
}

void HitTestWheel(HWND hwnd, int x, int y) {
    if (UpdateHovered(wheelState, wheelConfig, x, y)) RenderWheel(hwnd);
}

bool GiveTapBack(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    TapFacts tap;
    tap.heldMs = LOWORD(wParam);
    tap.press = openingPress;
    tap.placedCentre = wheelState.pressPoint;
    tap.release = UnpackPressPoint(static_cast<uint32_t>(lParam));
    tap.scrolled = wheelState.scrolled;
    if (wheelState.mode != WheelMode::Main || !IsTap(tap, generalSettings.tapMs)) return false;
    const WORD button = HIWORD(wParam);
    LogMessage(L"Tap: XBUTTON%u released after %u ms, given back as a click", button, tap.heldMs);
    HideWheel(hwnd);
    // The click belongs where the user made it: to the window that had the foreground, at the
    // point of the press (the wheel may have moved the pointer inward from a screen edge).
    if (openingForeground && IsWindow(openingForeground)) SetForegroundWindow(openingForeground);
    if (tap.press.x != wheelState.pressPoint.x || tap.press.y != wheelState.pressPoint.y)
        SetCursorPos(tap.press.x, tap.press.y);
    INPUT click[2] = {};
    for (INPUT& in : click) {
        in.type = INPUT_MOUSE;
        in.mi.mouseData = button;
        in.mi.dwExtraInfo = kReplayTag;  // let through by the hook
    }
    click[0].mi.dwFlags = MOUSEEVENTF_XDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_XUP;
    if (SendInput(2, click, sizeof(INPUT)) != 2) LogMessage(L"Tap: SendInput failed, err=%lu", GetLastError());
    return true;
}

void DispatchWheelSelection(HWND hwnd) {
    DispatchDecision d = DecideDispatch(wheelState, wheelConfig);
    switch (d.kind) {
    case DispatchKind::Cancel: HideWheel(hwnd); break;
    case DispatchKind::EnterFormatSub:
    case DispatchKind::EnterSnipSub:
    case DispatchKind::BackToMain:
        if (ApplyDispatchState(wheelState, d)) RenderWheel(hwnd);
        break;
    case DispatchKind::OpenUrl:
        HideWheel(hwnd);
        OpenThroughShell(d.argument);
        if (d.logUrl) LogMessage(L"Web Launcher: Opening %ls", d.argument.c_str());
        break;
    case DispatchKind::RunAction: {
        AwaitSelection(hwnd);
        // The action takes the opening's files as its own value: the hide (whose focus loss
        // empties the wheel's lists) and any later opening leave them alone.
        const DetectedSelection chosen{std::move(targets), std::move(selectedPdfs)};
        ShowWindow(hwnd, SW_HIDE);
        mediaActionRunner(d.action, d.argument, chosen);
        // Not HideWheel: a wheel opened again from inside the action's dialogs must stay up.
        FinishHide();
        break;
    }
    case DispatchKind::Nothing: break;
    }
}

LRESULT CALLBACK WheelWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_APP_OPENWHEEL:
        OpenWheel(hwnd, UnpackPressPoint(static_cast<uint32_t>(wParam)), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_APP_SELECTIONREADY: SelectionArrived(hwnd, static_cast<uint32_t>(wParam)); return 0;
    case WM_MOUSEMOVE: HitTestWheel(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_APP_WHEELSCROLL:
    case WM_MOUSEWHEEL:
        if (ApplyScroll(wheelState, static_cast<uint32_t>(wParam))) RenderWheel(hwnd);
        return 0;
    case WM_APP_WHEELRELEASE:
        if (IsWindowVisible(hwnd) && !GiveTapBack(hwnd, wParam, lParam)) DispatchWheelSelection(hwnd);
        return 0;
    case WM_LBUTTONDOWN: DispatchWheelSelection(hwnd); return 0;
    case WM_RBUTTONDOWN:
    case WM_KILLFOCUS: HideWheel(hwnd); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
