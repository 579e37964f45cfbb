/*
 * Shows the program's state through the single tray icon (kTrayIconId) owned by the window
 * registered in SetNotifyWindow, by modifying that icon's tooltip or balloon. Until a window is
 * registered, every tooltip and balloon call here does nothing. Texts are formatted with
 * FormatText into the notification record's fixed arrays, sized by ARRAYSIZE.
 */
#include "base/notify_win.h"

#include "base/text.h"

const wchar_t kTrayTip[] = L"Tarvix Tool v1.9 (Hold-Aim-Release)";

namespace {
HWND notifyWindow = nullptr;

// Only NIF_TIP is set, so a balloon or icon shown earlier is left as it is. The tip passes through
// "%ls" so that a '%' in it is not read as a format.
void SetTip(const wchar_t* tip) {
    if (!notifyWindow) return;
    NOTIFYICONDATAW nid = {sizeof(nid)};
    nid.hWnd = notifyWindow;
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_TIP;
    FormatText(nid.szTip, ARRAYSIZE(nid.szTip), L"%ls", tip);
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}
}  // namespace

void SetNotifyWindow(HWND owner) { notifyWindow = owner; }

void FillBalloonRecord(NOTIFYICONDATAW& nid, HWND owner, const wchar_t* title, const wchar_t* text) {
    // Resetting the whole record clears every field but the size, so nothing from an earlier use
    // of `nid` carries into this balloon.
    nid = {sizeof(nid)};
    nid.hWnd = owner;
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_INFO;  // tooltip and icon stay as they are
    nid.dwInfoFlags = NIIF_INFO;
    FormatText(nid.szInfoTitle, ARRAYSIZE(nid.szInfoTitle), L"%ls", title ? title : L"");
    FormatText(nid.szInfo, ARRAYSIZE(nid.szInfo), L"%ls", text ? text : L"");
}

void ShowTrayBalloon(const wchar_t* title, const wchar_t* text) {
    if (!notifyWindow) return;
    NOTIFYICONDATAW nid;
    FillBalloonRecord(nid, notifyWindow, title, text);
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void ShowActionProgress(const wchar_t* action, size_t done, size_t total) {
    wchar_t tip[128];
    FormatText(tip, ARRAYSIZE(tip), L"%ls %zu / %zu\nKlik kanan ikon > Batalkan untuk berhenti", action, done, total);
    SetTip(tip);
}

void ShowActionWaiting(const wchar_t* action) {
    wchar_t tip[128];
    FormatText(tip, ARRAYSIZE(tip), L"%ls: menunggu giliran", action);
    SetTip(tip);
}

void ShowTrayTip(const wchar_t* tip) { SetTip(tip); }

void RestoreTrayTip() { SetTip(kTrayTip); }
