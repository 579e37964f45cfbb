/* A window program of the end-to-end tests, run inside the program's virtual desktop.
 *
 *   recorder.exe FILE [fullscreen]   a window "Tarvix Recorder" that appends to FILE one line per
 *                                    message it receives: "down N" / "up N" (WM_XBUTTONDOWN/UP,
 *                                    N the button from the high word of wParam), "appcommand N"
 *                                    (WM_APPCOMMAND), "left" (WM_LBUTTONDOWN, the tests' sync
 *                                    point); "ready" once it shows. "fullscreen" makes it cover
 *                                    the whole screen, as a game or a video player does.
 *   recorder.exe scroll COUNT DELTA  sends COUNT vertical scroll events of DELTA with SendInput.
 *   recorder.exe resume              broadcasts WM_POWERBROADCAST / PBT_APMRESUMEAUTOMATIC.
 *   recorder.exe unlock              sends WM_WTSSESSION_CHANGE / WTS_SESSION_UNLOCK to the program's
 *                                    tray window, as the session notification of an unlock does.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE *out;

static void put(const char *what, unsigned n) {
    if (n) fprintf(out, "%s %u\n", what, n);
    else fprintf(out, "%s\n", what);
    fflush(out);
}

static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    /* On to DefWindowProcW, which turns the release into WM_APPCOMMAND. */
    case WM_XBUTTONDOWN: put("down", HIWORD(w)); break;
    case WM_XBUTTONUP: put("up", HIWORD(w)); break;
    case WM_APPCOMMAND: put("appcommand", GET_APPCOMMAND_LPARAM(l)); return TRUE;
    case WM_LBUTTONDOWN: put("left", 0); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

int main(int argc, char **argv) {
    SetProcessDPIAware();
    if (argc == 4 && !strcmp(argv[1], "scroll")) {
        int count = atoi(argv[2]);
        for (int i = 0; i < count; ++i) {
            INPUT in = {INPUT_MOUSE};
            in.mi.dwFlags = MOUSEEVENTF_WHEEL;
            in.mi.mouseData = (DWORD)atoi(argv[3]);
            if (SendInput(1, &in, sizeof in) != 1) return 1;
            Sleep(20);
        }
        return 0;
    }
    if (argc == 2 && !strcmp(argv[1], "resume"))
        return PostMessageW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0) ? 0 : 1;
    if (argc == 2 && !strcmp(argv[1], "unlock")) {
        /* Wine sends no session notifications; the message is what a registered window gets. */
        HWND tray = FindWindowW(L"TarvixTrayClass", NULL);
        return tray && PostMessageW(tray, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0) ? 0 : 1;
    }
    if (argc < 2 || !(out = fopen(argv[1], "a"))) return 2;
    int full = argc > 2 && !strcmp(argv[2], "fullscreen");
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"TarvixTestRecorder";
    RegisterClassW(&wc);
    HWND h = full ? CreateWindowExW(0, wc.lpszClassName, L"Tarvix Recorder", WS_POPUP | WS_VISIBLE, 0, 0,
                                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL,
                                    wc.hInstance, NULL)
                  : CreateWindowExW(0, wc.lpszClassName, L"Tarvix Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                    100, 500, 400, NULL, NULL, wc.hInstance, NULL);
    if (!h) return 3;
    SetForegroundWindow(h);
    put("ready", 0);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
