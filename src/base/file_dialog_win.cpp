#include "base/file_dialog_win.h"

#include <commdlg.h>
#include <dlgs.h>

void TakeFileDialogKeyboard(HWND dialog) {
    if (GetForegroundWindow() != dialog && !SetForegroundWindow(dialog)) {
        // The system refuses the foreground to a program that has not had the last input (the
        // side button was swallowed by the hook): sharing the input state of the window in front
        // lifts that for this one call.
        const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
        const DWORD self = GetCurrentThreadId();
        const bool attached = front && front != self && AttachThreadInput(self, front, TRUE);
        BringWindowToTop(dialog);
        SetForegroundWindow(dialog);
        if (attached) AttachThreadInput(self, front, FALSE);
    }
    HWND nameBox = GetDlgItem(dialog, cmb13);
    if (!nameBox) nameBox = GetDlgItem(dialog, edt1);
    if (!nameBox) return;
    // Moving the focus off the box and back makes it a real change of focus even when the box
    // already counted as focused: only a change tells the display server which window gets the keys
    // (a window server without a window manager otherwise leaves them with the last window).
    SetFocus(dialog);
    SetFocus(nameBox);
}

UINT_PTR CALLBACK KeyboardTakingHook(HWND hookDialog, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == kMsgTakeKeyboard) {
        if (HWND dialog = GetParent(hookDialog)) TakeFileDialogKeyboard(dialog);
        return 0;
    }
    if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
        if (HWND dialog = GetParent(hookDialog)) SetForegroundWindow(dialog);
        PostMessageW(hookDialog, kMsgTakeKeyboard, 0, 0);
    }
    return 0;
}
