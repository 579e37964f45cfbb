#include "wheel/hook_thread_win.h"

#include <wtsapi32.h>

#include <atomic>
#include <memory>
#include <utility>

#include "base/log_line.h"
#include "base/thread_win.h"
#include "base/win_handles.h"
#include "config/general_settings.h"
#include "wheel/side_buttons.h"
#include "wheel/wheel_logic.h"
#include "wheel/wheel_win.h"

namespace {

using ScopedHook = ScopedNullHandle<HHOOK, &UnhookWindowsHookEx>;

// Messages to the hook's thread. lParam of the first: a HookFilter the thread takes over.
constexpr UINT WM_APP_HOOKFILTER = WM_APP + 40;
// wParam: a HookReinstall, for the log line.
constexpr UINT WM_APP_HOOKREINSTALL = WM_APP + 41;

constexpr UINT_PTR kWatchdogTimer = 0x7A11;
constexpr UINT kWatchdogMs = 2000;

// Touched only on the thread the hook runs on. From the moment an opening is posted until the
// window shows or the button comes up, the wheel counts as open: while the window's thread is
// busy the wheel is not on the screen yet, and the release of that same gesture must still reach
// it (or the wheel would open late and then stay open with the button long up).
bool openingPosted = false;
// The press of the opening: which button and when, by the events' clock.
uint32_t pressButton = 0;
DWORD pressTime = 0;
// One bit per side button whose press went to the program under the pointer.
uint32_t passedPresses = 0;
std::unique_ptr<HookFilter> hookFilter;

// When the hook last saw any event; the watchdog on the window thread reads it.
std::atomic<DWORD> lastHookEvent{0};

ScopedHandle hookThread;
DWORD hookThreadId = 0;
HINSTANCE hookInstance = nullptr;

struct HookThreadStart {
    HINSTANCE instance;
    HANDLE ready;  // set once the hook is in place or has failed
    DWORD error;   // ERROR_SUCCESS when the hook is in place
    HookFilter* filter;
};

const wchar_t* ReasonText(HookReinstall reason) {
    switch (reason) {
    case HookReinstall::Resume: return L"a resume from sleep";
    case HookReinstall::Unlock: return L"a session unlock";
    case HookReinstall::Reconnect: return L"a session reconnect";
    case HookReinstall::Watchdog: return L"the pointer moved while the hook saw nothing";
    }
    return L"?";
}

DWORD WINAPI HookThreadMain(void* param) {
    auto* start = static_cast<HookThreadStart*>(param);
    hookFilter.reset(start->filter);
    MSG msg;
    // The queue exists before the thread reports ready, so the WM_QUIT posted later cannot be lost.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ScopedHook hook(SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, start->instance, 0));
    const bool installed = static_cast<bool>(hook);
    const HINSTANCE instance = start->instance;
    start->error = installed ? ERROR_SUCCESS : GetLastError();
    lastHookEvent = GetTickCount();
    SetEvent(start->ready);  // the start record belongs to the starter again from here on
    if (!installed) {
        hookFilter.reset();
        return 1;
    }
    // The platform calls the hook from inside GetMessageW; WM_QUIT ends the loop and the holder unhooks.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == WM_APP_HOOKFILTER) {
            hookFilter.reset(reinterpret_cast<HookFilter*>(msg.lParam));
            continue;
        }
        if (msg.hwnd == nullptr && msg.message == WM_APP_HOOKREINSTALL) {
            // The platform may have dropped the old hook without a word; the handle then fails
            // to unhook, which is harmless. The new one goes in first, so no event slips by.
            ScopedHook fresh(SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, instance, 0));
            const DWORD err = fresh ? ERROR_SUCCESS : GetLastError();
            if (fresh) hook = std::move(fresh);
            const wchar_t* why = ReasonText(static_cast<HookReinstall>(msg.wParam));
            if (err == ERROR_SUCCESS) LogMessage(L"MouseHook: installed anew after %ls", why);
            else LogMessage(L"MouseHook: FAILED to install anew after %ls, err=%lu", why, err);
            continue;
        }
        DispatchMessageW(&msg);
    }
    hookFilter.reset();
    return 0;
}

// Whether the program in the foreground keeps its side buttons. Reads a few facts of one window
// per side-button press; nothing is allocated.
bool ForegroundKeeps() {
    if (!hookFilter) return false;
    HWND fg = GetForegroundWindow();
    if (!fg) return false;
    ForegroundFacts facts;
    wchar_t cls[32] = L"";
    GetClassNameW(fg, cls, 32);
    facts.isShell = fg == GetShellWindow() || fg == GetDesktopWindow() || lstrcmpW(cls, L"Progman") == 0 ||
                    lstrcmpW(cls, L"WorkerW") == 0 || lstrcmpW(cls, L"Shell_TrayWnd") == 0;
    facts.captioned = (GetWindowLongW(fg, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
    RECT r;
    if (GetWindowRect(fg, &r)) facts.window = {r.left, r.top, r.right, r.bottom};
    MONITORINFO mi = {sizeof(mi)};
    if (GetMonitorInfoW(MonitorFromWindow(fg, MONITOR_DEFAULTTONEAREST), &mi))
        facts.monitor = {mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom};
    wchar_t path[MAX_PATH] = L"";
    if (!hookFilter->excludedApps.empty()) {
        DWORD pid = 0;
        GetWindowThreadProcessId(fg, &pid);
        ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        DWORD size = MAX_PATH;
        if (!process || !QueryFullProcessImageNameW(process.get(), 0, path, &size)) path[0] = 0;
        facts.exePath = path;
    }
    return ForegroundKeepsSideButtons(facts, *hookFilter);
}

}  // namespace

LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    // Runs for every mouse event of the desktop: decide, post, return. No other work here.
    // The event record is only defined for HC_ACTION; other codes go straight down the chain.
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (nCode != HC_ACTION || !info) return CallNextHookEx(nullptr, nCode, wParam, lParam);
    lastHookEvent.store(GetTickCount(), std::memory_order_relaxed);
    // A click the program gives back itself goes where it was sent.
    if (info->dwExtraInfo == kReplayTag) return CallNextHookEx(nullptr, nCode, wParam, lParam);
    const uint32_t message = static_cast<uint32_t>(wParam);
    const bool keeps = message == kMsgXButtonDown && ForegroundKeeps();
    if (PassSideButtonEvent(message, info->mouseData, keeps, passedPresses))
        return CallNextHookEx(nullptr, nCode, wParam, lParam);
    const HWND window = wheelWindow;
    const bool visible = window && IsWindowVisible(window);
    if (visible) openingPosted = false;
    HookDecision d = DecideHookAction(nCode, message, info->mouseData, visible || openingPosted);
    switch (d.post) {
    case HookPost::OpenWheel: {
        POINT pt;
        if (!GetCursorPos(&pt)) pt = info->pt;
        HWND foreground = GetForegroundWindow();
        pressButton = info->mouseData >> 16;
        pressTime = info->time;
        PostMessageW(window, WM_APP_OPENWHEEL, PackPressPoint({pt.x, pt.y}), reinterpret_cast<LPARAM>(foreground));
        openingPosted = true;
        break;
    }
    case HookPost::WheelScroll: PostMessageW(window, WM_APP_WHEELSCROLL, info->mouseData, 0); break;
    case HookPost::WheelRelease: {
        const uint32_t button = info->mouseData >> 16;
        const DWORD held = info->time - pressTime;
        const uint32_t heldMs = button == pressButton && held < kHeldTooLong ? held : kHeldTooLong;
        PostMessageW(window, WM_APP_WHEELRELEASE, MAKEWPARAM(heldMs, button), PackPressPoint({info->pt.x, info->pt.y}));
        openingPosted = false;
        break;
    }
    case HookPost::None: break;
    }
    if (d.swallow) return 1;
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

bool StartMouseHookThread(HINSTANCE instance) {
    if (hookThread) return true;
    hookInstance = instance;
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready) {
        DWORD err = GetLastError();
        LogMessage(L"StartMouseHookThread: CreateEventW failed, err=%lu", err);
        SetLastError(err);
        return false;
    }
    // The thread takes the filter over once it runs; until then it is the starter's.
    auto filter = std::make_unique<HookFilter>(MakeHookFilter(generalSettings));
    HookThreadStart start = {instance, ready.get(), ERROR_SUCCESS, filter.get()};
    DWORD id = 0;
    ScopedHandle thread(CreateThread(nullptr, 0, HookThreadMain, &start, 0, &id));
    if (!thread) {
        DWORD err = GetLastError();
        LogMessage(L"StartMouseHookThread: CreateThread failed, err=%lu", err);
        SetLastError(err);
        return false;
    }
    filter.release();
    WaitForSingleObject(ready.get(), INFINITE);
    if (start.error != ERROR_SUCCESS) {
        // Without a hook the thread ends at once; wait so that nothing of it outlives this call.
        WaitForSingleObject(thread.get(), INFINITE);
        SetLastError(start.error);
        return false;
    }
    hookThread = std::move(thread);
    hookThreadId = id;
    return true;
}

void StopMouseHookThread() { StopMessageThread(hookThread, hookThreadId, L"StopMouseHookThread", L"hook"); }

void PublishHookSettings() {
    if (!hookThread) return;
    auto filter = std::make_unique<HookFilter>(MakeHookFilter(generalSettings));
    if (PostThreadMessageW(hookThreadId, WM_APP_HOOKFILTER, 0, reinterpret_cast<LPARAM>(filter.get())))
        filter.release();  // the hook's thread owns it now
    else
        LogMessage(L"PublishHookSettings: PostThreadMessageW failed, err=%lu", GetLastError());
}

void ReinstallMouseHook(HookReinstall reason) {
    if (hookThread) {
        if (!PostThreadMessageW(hookThreadId, WM_APP_HOOKREINSTALL, static_cast<WPARAM>(reason), 0))
            LogMessage(L"ReinstallMouseHook: PostThreadMessageW failed, err=%lu", GetLastError());
        return;
    }
    // No hook since start-up: this is another chance to get one.
    if (StartMouseHookThread(hookInstance)) LogMessage(L"MouseHook: installed after %ls", ReasonText(reason));
    else LogMessage(L"MouseHook: still not installed after %ls, err=%lu", ReasonText(reason), GetLastError());
}

void WatchMouseHook(HWND owner) {
    if (!WTSRegisterSessionNotification(owner, NOTIFY_FOR_THIS_SESSION))
        LogMessage(L"WatchMouseHook: WTSRegisterSessionNotification failed, err=%lu", GetLastError());
    if (!SetTimer(owner, kWatchdogTimer, kWatchdogMs, nullptr))
        LogMessage(L"WatchMouseHook: SetTimer failed, err=%lu", GetLastError());
}

void StopWatchingMouseHook(HWND owner) {
    KillTimer(owner, kWatchdogTimer);
    WTSUnRegisterSessionNotification(owner);
}

bool KeepMouseHook(UINT msg, WPARAM wParam) {
    switch (msg) {
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMRESUMEAUTOMATIC) ReinstallMouseHook(HookReinstall::Resume);
        return false;  // the broadcast goes on to the default handling
    case WM_WTSSESSION_CHANGE:
        if (wParam == WTS_SESSION_UNLOCK) ReinstallMouseHook(HookReinstall::Unlock);
        else if (wParam == WTS_CONSOLE_CONNECT || wParam == WTS_REMOTE_CONNECT)
            ReinstallMouseHook(HookReinstall::Reconnect);
        return false;
    case WM_TIMER: {
        if (wParam != kWatchdogTimer) return false;
        static POINT last = {INT32_MIN, INT32_MIN};
        // One try per silence: where the hook cannot see the pointer at all (another desktop),
        // trying every few seconds would only fill the log.
        static bool tried = false;
        static DWORD triedAtEvent = 0;
        POINT now;
        if (!GetCursorPos(&now)) return true;
        const bool moved = last.x != INT32_MIN && (now.x != last.x || now.y != last.y);
        last = now;
        const DWORD seen = lastHookEvent.load(std::memory_order_relaxed);
        if (tried && seen == triedAtEvent) return true;
        tried = false;
        if (HookLooksLost(moved, GetTickCount() - seen)) {
            ReinstallMouseHook(HookReinstall::Watchdog);
            tried = true;
            triedAtEvent = seen;
        }
        return true;
    }
    }
    return false;
}
