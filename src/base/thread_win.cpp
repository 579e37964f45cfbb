#include "base/thread_win.h"

#include "base/log_line.h"

namespace {

// Long enough for a loop between two messages; a thread stuck longer must not hold up the exit.
constexpr DWORD kStopWaitMs = 5000;

}  // namespace

void StopMessageThread(ScopedHandle& thread, DWORD& threadId, const wchar_t* who, const wchar_t* what) {
    if (!thread) return;
    if (!PostThreadMessageW(threadId, WM_QUIT, 0, 0))
        LogMessage(L"%ls: PostThreadMessageW failed, err=%lu", who, GetLastError());
    else if (WaitForSingleObject(thread.get(), kStopWaitMs) != WAIT_OBJECT_0)
        LogMessage(L"%ls: the %ls thread did not end within %lu ms", who, what, kStopWaitMs);
    thread.reset();
    threadId = 0;
}
