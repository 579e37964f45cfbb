// The low-level mouse hook, on a thread that does nothing but wait for messages.
//
// The platform calls a low-level hook on the thread that installed it, and every mouse event of
// the desktop waits for the answer. Installed by the thread that runs the actions, a long action
// would stall the pointer everywhere, and the system silently drops a hook that keeps timing
// out. On its own thread the hook answers at once, whatever the wheel window's thread is doing.
#pragma once

#include <windows.h>

// Decides a mouse event with DecideHookAction and posts the result to wheelWindow. Side-button
// events of a program that keeps its side buttons, and the clicks the program replays itself,
// go through untouched. Never allocates, logs or waits. wheelWindow must exist before the hook
// thread starts.
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);

// Starts the hook thread and waits until it has installed the hook. False when there is no hook;
// GetLastError() then says why. Starting it twice keeps the first. The hook reads the programs
// that keep their side buttons from generalSettings as they are now.
bool StartMouseHookThread(HINSTANCE instance);
// Removes the hook and waits for its thread to end. Does nothing when the thread is not running.
void StopMouseHookThread();
// Hands the hook's thread the [General] values as they are now (after a save).
void PublishHookSettings();

// Why the hook is installed anew; each reinstall is one log line naming it.
enum class HookReinstall { Resume, Unlock, Reconnect, Watchdog };
// Asks the hook's thread to install the hook anew (or starts it, when there was none).
void ReinstallMouseHook(HookReinstall reason);

// The platform may drop the hook over sleep, lock and session switches, or when it once answered
// too slowly, and says nothing. The owner window gets the session notifications and a watchdog
// timer from WatchMouseHook, and hands its messages to KeepMouseHook (true: the message was the
// watchdog's own and is done).
void WatchMouseHook(HWND owner);
void StopWatchingMouseHook(HWND owner);
bool KeepMouseHook(UINT msg, WPARAM wParam);
