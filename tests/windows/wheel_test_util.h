// The wheel window as a test finds it: the default sectors, the one window of the process, and
// nothing left over from an earlier test's opening.
#pragma once

#include <windows.h>

#include "config/wheel_config.h"
#include "wheel/wheel_win.h"

// Creates the window the first time; afterwards the same window, its state reset.
inline HWND FreshWheelWindow() {
    ApplyDefaultWheelConfig(wheelConfig);
    RegisterWheelClass(GetModuleHandleW(nullptr));
    if (!wheelWindow) CreateWheelWindow(GetModuleHandleW(nullptr));
    wheelState = WheelState{};
    return wheelWindow;
}
