// What the actions tell the user through the tray icon: balloons and a progress tooltip.
// Win32 side. The shell registers the icon's window here at start-up.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>

constexpr UINT kTrayIconId = 1;
extern const wchar_t kTrayTip[];

// The window that owns the tray icon; null until the icon exists (then balloons are dropped).
void SetNotifyWindow(HWND owner);

// Title cut to 63 and text to 255 characters, as the notification record holds them.
void ShowTrayBalloon(const wchar_t* title, const wchar_t* text);
// The notification record of a balloon: info flags, title and text cut to what the record holds.
void FillBalloonRecord(NOTIFYICONDATAW& nid, HWND owner, const wchar_t* title, const wchar_t* text);

// "<action> n / N" as the icon's tooltip while a job goes on, with how to cancel it.
void ShowActionProgress(const wchar_t* action, size_t done, size_t total);
// "<action>: menunggu giliran" while an action waits for the running job.
void ShowActionWaiting(const wchar_t* action);
// Any other tooltip text (cut to what the record holds).
void ShowTrayTip(const wchar_t* tip);
// Back to the program's own tooltip.
void RestoreTrayTip();
