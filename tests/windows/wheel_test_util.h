// The wheel window as a test finds it: the default sectors, the one window of the process, and
// nothing left over from an earlier test's opening.
#pragma once

#include <windows.h>

#include "config/wheel_config.h"
#include "wheel/side_buttons.h"
#include "wheel/wheel_win.h"

// A release of M4 held too long for a tap: the wheel dispatches on it.
inline constexpr WPARAM kHeldRelease = MAKEWPARAM(kHeldTooLong, XBUTTON1);

// Creates the window the first time; afterwards the same window, its state reset.
inline HWND FreshWheelWindow() {
    ApplyDefaultWheelConfig(wheelConfig);
    RegisterWheelClass(GetModuleHandleW(nullptr));
    if (!wheelWindow) CreateWheelWindow(GetModuleHandleW(nullptr));
    wheelState = WheelState{};
    return wheelWindow;
}
