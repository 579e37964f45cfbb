// Threads of ours that run a message loop (the mouse hook, the selection detection). Win32 side.
#pragma once

#include <windows.h>

#include "base/win_handles.h"

// Asks the thread to end (WM_QUIT) and waits for it a while; a thread that does not end in time is
// let go, and `who` logs why, naming it as `what`. Afterwards the handle and the id are empty.
void StopMessageThread(ScopedHandle& thread, DWORD& threadId, const wchar_t* who, const wchar_t* what);
