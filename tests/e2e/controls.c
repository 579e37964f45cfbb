/* Where things are on the Wine desktop, for the end-to-end tests: a console program that reads
 * one query per line on stdin and answers with lines ending in a line holding a single ".".
 * It only looks: it never clicks, types or sends a message that makes a window act, so the
 * tests still drive the program with the mouse and keyboard as a person would.
 *
 *   windows              every visible top-level window:  hwnd pid style class l t r b title
 *   children HWND        every descendant:  hwnd parent id class visible l t r b text
 *   client HWND          the client area in screen coordinates:  l t r b
 *   closebox HWND        the caption's close button:  l t r b (empty when it has none)
 *   listbox HWND         count top item-height and the client rectangle:  n top h l t r b
 *
 * Fields are separated by tabs; rectangles are screen pixels (the process is DPI aware), right
 * and bottom exclusive. Text comes from InternalGetWindowText, which reads what the window
 * stores and sends nothing, so a busy window cannot hang a query. */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static void put_text(const wchar_t *text) {
    char utf8[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    if (n <= 0) utf8[0] = 0;
    /* Tabs and line breaks would split the answer's fields and lines. */
    for (char *p = utf8; *p; ++p)
        if (*p == '\t' || *p == '\r' || *p == '\n') *p = ' ';
    fputs(utf8, stdout);
}

static void put_rect(const RECT *r) { printf("%ld\t%ld\t%ld\t%ld", r->left, r->top, r->right, r->bottom); }

static HWND parse_hwnd(const char *s) { return (HWND)(ULONG_PTR)_strtoui64(s, NULL, 16); }

static BOOL CALLBACK top_level(HWND h, LPARAM unused) {
    (void)unused;
    if (!IsWindowVisible(h)) return TRUE;
    wchar_t cls[256], title[512];
    RECT r;
    DWORD pid = 0;
    GetClassNameW(h, cls, 256);
    InternalGetWindowText(h, title, 512);
    GetWindowRect(h, &r);
    GetWindowThreadProcessId(h, &pid);
    printf("%llx\t%lu\t%lx\t", (unsigned long long)(ULONG_PTR)h, pid, (unsigned long)GetWindowLongW(h, GWL_STYLE));
    put_text(cls);
    putchar('\t');
    put_rect(&r);
    putchar('\t');
    put_text(title);
    putchar('\n');
    return TRUE;
}

static BOOL CALLBACK child(HWND h, LPARAM unused) {
    (void)unused;
    wchar_t cls[256], text[512];
    RECT r;
    GetClassNameW(h, cls, 256);
    InternalGetWindowText(h, text, 512);
    GetWindowRect(h, &r);
    printf("%llx\t%llx\t%ld\t", (unsigned long long)(ULONG_PTR)h, (unsigned long long)(ULONG_PTR)GetParent(h),
           (long)GetDlgCtrlID(h));
    put_text(cls);
    printf("\t%d\t", IsWindowVisible(h) ? 1 : 0);
    put_rect(&r);
    putchar('\t');
    put_text(text);
    putchar('\n');
    return TRUE;
}

static void client(HWND h) {
    RECT r;
    POINT a = {0, 0};
    if (!GetClientRect(h, &r) || !ClientToScreen(h, &a)) return;
    OffsetRect(&r, a.x, a.y);
    put_rect(&r);
    putchar('\n');
}

static void closebox(HWND h) {
    TITLEBARINFO info;
    info.cbSize = sizeof info;
    if (!GetTitleBarInfo(h, &info)) return;
    /* State 5 is the close button's; an invisible or absent one has no place to click. */
    if (info.rgstate[5] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_UNAVAILABLE)) return;
    if (IsRectEmpty(&info.rcTitleBar)) return;
    /* The close button is the caption's last square, as tall as the caption. */
    RECT r = info.rcTitleBar;
    r.left = r.right - (r.bottom - r.top);
    put_rect(&r);
    putchar('\n');
}

static void listbox(HWND h) {
    DWORD_PTR count = 0, top = 0, height = 0;
    /* Plain questions with no pointer in them, answered within a second or not at all. */
    if (!SendMessageTimeoutW(h, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 1000, &count)) return;
    if (!SendMessageTimeoutW(h, LB_GETTOPINDEX, 0, 0, SMTO_ABORTIFHUNG, 1000, &top)) return;
    if (!SendMessageTimeoutW(h, LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 1000, &height)) return;
    printf("%ld\t%ld\t%ld\t", (long)count, (long)top, (long)height);
    client(h);
}

int main(void) {
    SetProcessDPIAware();
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        char verb[32] = "", arg[64] = "";
        sscanf(line, "%31s %63s", verb, arg);
        if (!strcmp(verb, "windows")) EnumWindows(top_level, 0);
        else if (!strcmp(verb, "children")) EnumChildWindows(parse_hwnd(arg), child, 0);
        else if (!strcmp(verb, "client")) client(parse_hwnd(arg));
        else if (!strcmp(verb, "closebox")) closebox(parse_hwnd(arg));
        else if (!strcmp(verb, "listbox")) listbox(parse_hwnd(arg));
        else if (!strcmp(verb, "quit")) break;
        puts(".");
        fflush(stdout);
    }
    return 0;
}
