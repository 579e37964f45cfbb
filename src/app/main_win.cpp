/*
 * Windows entry point; the whole program runs inside AppMain, whose exit code it returns.
 */
#include <windows.h>

#include "app/app_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return AppMain(instance); }
