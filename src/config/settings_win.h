// The settings window: edits the sectors of both wheel layers in the live configuration. Win32 side.
#pragma once

#include <windows.h>

extern const wchar_t kSettingsWindowClass[];

// Control ids of the window.
constexpr int IDC_SETTINGS_TABS = 3001;
constexpr int IDC_SETTINGS_LIST = 3002;
constexpr int IDC_SETTINGS_LABEL = 3003;
constexpr int IDC_SETTINGS_TARGET = 3004;
constexpr int IDC_SETTINGS_ADD = 3005;
constexpr int IDC_SETTINGS_DELETE = 3006;
constexpr int IDC_SETTINGS_SAVE = 3007;
constexpr int IDC_SETTINGS_RESET = 3008;
// Every media action by name; choosing one fills in its target (and its label when none is typed).
constexpr int IDC_SETTINGS_ACTION = 3009;
// The [General] group.
constexpr int IDC_SETTINGS_TAPMS = 3101;
constexpr int IDC_SETTINGS_SKIPFULLSCREEN = 3102;
constexpr int IDC_SETTINGS_EXCLUDEDAPPS = 3103;

// Opens the window, or brings the open one to the front: there is never a second one.
void OpenSettingsWindow();
// The open window, or null.
HWND CurrentSettingsWindow();
// Refills the list from the selected layer.
void RefreshSectorList();
LRESULT CALLBACK SettingsWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Keyboard use of the window, for the message loop before it dispatches: Tab and Shift+Tab move
// through the controls, Enter saves, Esc closes, Ctrl+Tab switches the layer tab. True when the
// message was used up.
bool SettingsDialogMessage(MSG* msg);
// Called after the [General] values were changed by a save; set by the start-up code, which
// knows who must hear of it (the settings window sits below the wheel and cannot call it).
extern void (*generalSettingsChanged)();
