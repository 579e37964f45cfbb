// Open and save dialogs started from the hidden wheel: they come up in front with the keyboard in
// their file-name box, the first time and every time after. Win32 side.
#pragma once

#include <windows.h>

// Posted by a dialog's hook to itself once the dialog is set up; handled after the dialog shows,
// when a window can take the keyboard everywhere.
constexpr UINT kMsgTakeKeyboard = WM_APP + 0x31;

// Brings the dialog to the front and puts the keyboard in its file-name box.
void TakeFileDialogKeyboard(HWND dialog);

// A hook for an Explorer-style dialog (OFN_EXPLORER | OFN_ENABLEHOOK) that does only that.
UINT_PTR CALLBACK KeyboardTakingHook(HWND hookDialog, UINT msg, WPARAM wParam, LPARAM lParam);
