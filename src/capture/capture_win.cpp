#include "capture/capture_win.h"

#include <commdlg.h>
#include <dwmapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <string>
#include <utility>

#include "base/file_dialog_win.h"
#include "base/file_paths.h"
#include "base/gdiplus_flat.h"
#include "base/log_line.h"
#include "base/new_file_win.h"
#include "base/notify_win.h"
#include "base/text.h"
#include "capture/clipboard_win.h"
#include "imaging/codec_win.h"

const wchar_t kCopiedTitle[] = L"Screenshot Disalin";
const wchar_t kCopiedText[] = L"Gambar ada di clipboard, siap ditempel (Ctrl+V).";

namespace {

constexpr wchar_t kSnipClass[] = L"TarvixSnipWnd";
constexpr Gdiplus::ARGB kDimFill = 0x78000000;
constexpr Gdiplus::ARGB kHoleFill = 0x00000000;
constexpr Gdiplus::ARGB kOutline = 0xFF00B4FF;
constexpr float kOutlineWidth = 2.0f;

// The open overlay and the picture of the screen it was opened on. The picture is what the user
// sees and frames, and what is saved: nothing drawn later can get into the file. The overlay
// covers `frame`, the virtual screen, so its client coordinates are the picture's.
struct SnipState {
    HWND overlay = nullptr;
    SnipDrag drag;
    ScopedGdiObject<HBITMAP> picture;
    ScreenRect frame;
    int width = 0;
    int height = 0;
};
SnipState snip;

class ScopedPaint {
public:
    explicit ScopedPaint(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
    ~ScopedPaint() { EndPaint(hwnd_, &ps_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_ = {};
    HDC dc_;
};

void ReportSaveFailure(const wchar_t* path) {
    wchar_t text[256];
    FormatText(text, ARRAYSIZE(text), L"Screenshot tidak bisa disimpan ke %ls. Detailnya ada di TarvixTool.log (folder Temp).",
               path);
    ShowTrayBalloon(L"Screenshot Gagal Disimpan", text);
}

// The user chose the name in the save dialog, which asked before an existing file is replaced:
// the new file is written beside it and takes its place only when whole, so a write that fails
// half-way (a full disk) leaves the old one as it was.
DWORD WriteReplacing(const wchar_t* path, const std::vector<uint8_t>& bytes) {
    std::wstring target = path;
    NewFileOptions options;
    options.replace = true;
    return WriteNewFile(target, bytes.data(), bytes.size(), options);
}

// The save dialog: one PNG filter, no default extension (a name typed without ".png" is kept
// as typed), and the dialog's own prompt before an existing file is replaced.
bool AskSavePath(const wchar_t* action, const wchar_t* suggested, std::wstring& path) {
    // Room for a path as long as the system takes: a folder deep below the 260-character limit.
    std::vector<wchar_t> buffer(kMaxSystemPath + 1, L'\0');
    FormatText(buffer.data(), buffer.size(), L"%ls", suggested);
    OPENFILENAMEW ofn = {sizeof(ofn)};
    ofn.lpstrFilter = L"PNG Image (*.png)\0*.png\0";
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    // Opened from the hidden wheel: the hook brings it to the front with the keyboard in the name box.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    ofn.lpfnHook = KeyboardTakingHook;
    if (GetSaveFileNameW(&ofn)) {
        path = buffer.data();
        return true;
    }
    if (const DWORD err = CommDlgExtendedError(); err != 0) LogMessage(L"%ls: save dialog FAILED, err=%lu", action, err);
    return false;
}

void FillRect(GpGraphics* g, Gdiplus::ARGB colour, int x, int y, int w, int h) {
    GpSolidFill* fill = nullptr;
    if (GdipCreateSolidFill(colour, &fill) != Ok) return;
    GdipBrushHolder brush(fill);
    GdipFillRectangleI(g, brush.get(), x, y, w, h);
}

void PaintOverlay(HWND hwnd) {
    ScopedPaint paint(hwnd);
    if (!paint.get()) return;
    const int w = snip.width, h = snip.height;
    ScopedMemoryDc frameDc(CreateCompatibleDC(paint.get()));
    ScopedGdiObject<HBITMAP> frame(CreateCompatibleBitmap(paint.get(), w, h));
    if (!frameDc || !frame) return;
    ScopedSelectObject frameSel(frameDc.get(), frame.get());
    ScopedMemoryDc pictureDc(CreateCompatibleDC(paint.get()));
    ScopedSelectObject pictureSel(pictureDc.get(), snip.picture.get());
    if (pictureDc && snip.picture) BitBlt(frameDc.get(), 0, 0, w, h, pictureDc.get(), 0, 0, SRCCOPY);

    const SelectionRect sel = SelectionFromDrag(snip.drag.startX, snip.drag.startY, snip.drag.currentX, snip.drag.currentY);
    {
        GdipGraphicsHolder g;
        if (GdipCreateFromHDC(frameDc.get(), g.put()) == Ok) {
            FillRect(g.get(), kDimFill, 0, 0, w, h);
            if (snip.drag.dragging) {
                GdipSetCompositingMode(g.get(), Gdiplus::CompositingModeSourceCopy);
                FillRect(g.get(), kHoleFill, sel.left, sel.top, sel.width, sel.height);
                GdipSetCompositingMode(g.get(), Gdiplus::CompositingModeSourceOver);
            }
        }
    }  // flushed to the frame before GDI draws on it again
    if (snip.drag.dragging) {
        // The hole shows the picture at full brightness, then the outline goes over its edge.
        if (pictureDc && snip.picture)
            BitBlt(frameDc.get(), sel.left, sel.top, sel.width, sel.height, pictureDc.get(), sel.left, sel.top, SRCCOPY);
        GdipGraphicsHolder g;
        GdipPenHolder pen;
        if (GdipCreateFromHDC(frameDc.get(), g.put()) == Ok &&
            GdipCreatePen1(kOutline, kOutlineWidth, Gdiplus::UnitWorld, pen.put()) == Ok)
            GdipDrawRectangleI(g.get(), pen.get(), sel.left, sel.top, sel.width, sel.height);
    }
    BitBlt(paint.get(), 0, 0, w, h, frameDc.get(), 0, 0, SRCCOPY);
}

void CancelAreaCrop(HWND hwnd) {
    ReleaseCapture();
    snip.drag = {};
    DestroyWindow(hwnd);
}

void FinishAreaCrop(HWND hwnd) {
    const std::optional<SelectionRect> area = FinishDrag(snip.drag, snip.width, snip.height);
    ReleaseCapture();
    ShowWindow(hwnd, SW_HIDE);
    if (!area) {
        DestroyWindow(hwnd);
        return;
    }
    // Where on the desktop it was taken: with several monitors, the one thing a report needs.
    const ScreenRect onScreen = SelectionOnScreen(snip.frame, *area);
    LogMessage(L"StartAreaCrop: %dx%d at %d,%d of the desktop %dx%d at %d,%d", onScreen.width, onScreen.height,
               onScreen.left, onScreen.top, snip.frame.width, snip.frame.height, snip.frame.left, snip.frame.top);
    // Ours for the length of the dialog, whatever happens to the overlay meanwhile.
    ScopedGdiObject<HBITMAP> picture = std::move(snip.picture);
    OfferScreenshot(L"StartAreaCrop", picture.get(), *area, L"crop_screenshot.png");
    DestroyWindow(hwnd);
}

LRESULT CALLBACK SnipWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_PAINT:
        PaintOverlay(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // every frame covers the whole window
    case WM_DPICHANGED:
        return 0;  // over monitors of mixed scales the frame stays on the virtual screen, unscaled
    case WM_LBUTTONDOWN:
        BeginDrag(snip.drag, x, y);
        SetCapture(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (MoveDrag(snip.drag, x, y)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP:
        if (snip.drag.dragging) FinishAreaCrop(hwnd);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) CancelAreaCrop(hwnd);
        return 0;
    case WM_RBUTTONDOWN:
        CancelAreaCrop(hwnd);
        return 0;
    case WM_DESTROY:
        if (snip.overlay == hwnd) {
            snip.overlay = nullptr;
            snip.drag = {};
            snip.picture.reset();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The wheel has just been hidden, but the screen does not show that at once: a picture taken
// straight away can still hold the wheel. With desktop composition the next composed frame is
// without it. Without composition the windows it covered repaint that area in their own time
// (other processes): ours repaint here, the others get a short grace.
constexpr DWORD kScreenSettleMs = 250;

void WaitForTheScreenToCatchUp() {
    BOOL composed = FALSE;
    if (SUCCEEDED(DwmIsCompositionEnabled(&composed)) && composed && SUCCEEDED(DwmFlush())) return;
    const ULONGLONG end = GetTickCount64() + kScreenSettleMs;
    for (;;) {
        MSG msg;
        // Only paint messages: nothing else of the program runs in between.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) DispatchMessageW(&msg);
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_PAINT);
    }
}

}  // namespace

HWND AreaCropWindow() { return snip.overlay; }

ScopedGdiObject<HBITMAP> CaptureScreenPicture(int width, int height) {
    return CaptureScreenPicture(ScreenRect{0, 0, width, height});
}

ScopedGdiObject<HBITMAP> CaptureScreenPicture(const ScreenRect& rect) {
    if (rect.width <= 0 || rect.height <= 0) return {};
    ScopedGetDc screen(nullptr);
    if (!screen) return {};
    ScopedMemoryDc mem(CreateCompatibleDC(screen.get()));
    ScopedGdiObject<HBITMAP> picture(CreateCompatibleBitmap(screen.get(), rect.width, rect.height));
    if (!mem || !picture) return {};
    ScopedSelectObject sel(mem.get(), picture.get());
    // The screen's DC spans the virtual screen, in desktop coordinates.
    if (!BitBlt(mem.get(), 0, 0, rect.width, rect.height, screen.get(), rect.left, rect.top, SRCCOPY)) return {};
    return picture;
}

ScopedGdiObject<HBITMAP> CropPicture(const wchar_t* action, HBITMAP picture, const SelectionRect& area) {
    BITMAP info = {};
    if (!picture || !GetObjectW(picture, sizeof(info), &info) ||
        ClipSelection(area, info.bmWidth, info.bmHeight) != area || area.width <= 0 || area.height <= 0) {
        LogMessage(L"%ls: area %d,%d %dx%d is not on the picture", action, area.left, area.top, area.width, area.height);
        return {};
    }
    ScopedMemoryDc source(CreateCompatibleDC(nullptr));
    ScopedMemoryDc target(CreateCompatibleDC(nullptr));
    if (!source || !target) {
        LogMessage(L"%ls: CreateCompatibleDC FAILED, err=%lu", action, GetLastError());
        return {};
    }
    ScopedSelectObject sourceSel(source.get(), picture);
    ScopedGdiObject<HBITMAP> crop(CreateCompatibleBitmap(source.get(), area.width, area.height));
    if (!crop) {
        LogMessage(L"%ls: CreateCompatibleBitmap FAILED, err=%lu", action, GetLastError());
        return {};
    }
    {
        ScopedSelectObject targetSel(target.get(), crop.get());
        if (!BitBlt(target.get(), 0, 0, area.width, area.height, source.get(), area.left, area.top, SRCCOPY)) {
            LogMessage(L"%ls: BitBlt FAILED, err=%lu", action, GetLastError());
            return {};
        }
    }  // deselected: GDI+ and GetDIBits take a bitmap that no DC holds
    return crop;
}

bool EncodePngArea(const wchar_t* action, HBITMAP picture, const SelectionRect& area, std::vector<uint8_t>& png) {
    png.clear();
    ScopedGdiObject<HBITMAP> crop = CropPicture(action, picture, area);
    return crop && EncodeBitmapPng(action, crop.get(), png);
}

bool EncodeBitmapPng(const wchar_t* action, HBITMAP picture, std::vector<uint8_t>& png) {
    png.clear();
    GpBitmap* bitmap = nullptr;
    GpStatus status = GdipCreateBitmapFromHBITMAP(picture, nullptr, &bitmap);
    GdipImageHolder image(bitmap);
    if (status != Ok || !image) {
        LogMessage(L"%ls: GdipCreateBitmapFromHBITMAP FAILED, status=%d", action, static_cast<int>(status));
        return false;
    }
    CLSID encoder = {};
    if (FindEncoderClsid(L"image/png", &encoder) < 0) {
        LogMessage(L"%ls: no PNG encoder", action);
        return false;
    }
    const EncodeResult encoded = EncodeToMemory(image.get(), encoder, nullptr, png);
    if (encoded.failedAt == EncodeStep::Save) {
        LogMessage(L"%ls: PNG encode FAILED, status=%d", action, static_cast<int>(encoded.status));
        return false;
    }
    if (!encoded.ok()) {
        LogMessage(L"%ls: PNG encode FAILED, hr=0x%08X", action, static_cast<unsigned>(encoded.hr));
        return false;
    }
    return true;
}

bool SaveScreenshotPng(const wchar_t* action, HBITMAP picture, const SelectionRect& area, const wchar_t* path) {
    std::vector<uint8_t> png;
    // Encoded in memory first: a failed encode never touches the chosen file.
    EncodePngArea(action, picture, area, png);
    return WriteScreenshotPng(action, png, path);
}

bool WriteScreenshotPng(const wchar_t* action, const std::vector<uint8_t>& png, const wchar_t* path) {
    if (png.empty()) {
        LogMessage(L"%ls: save FAILED for %ls", action, path);
        ReportSaveFailure(path);
        return false;
    }
    if (const DWORD err = WriteReplacing(path, png); err != ERROR_SUCCESS) {
        LogMessage(L"%ls: save FAILED for %ls, err=%lu", action, path, err);
        ReportSaveFailure(path);
        return false;
    }
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, path, nullptr);
    std::wstring folder = path;
    if (const size_t slash = folder.find_last_of(L"\\/"); slash != std::wstring::npos) {
        folder.resize(slash);
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folder.c_str(), nullptr);
    }
    return true;
}

void OfferScreenshot(const wchar_t* action, HBITMAP picture, const SelectionRect& area, const wchar_t* suggested) {
    // One crop and one encoding for the clipboard and the file: what is pasted is what would be saved.
    std::vector<uint8_t> png;
    ScopedGdiObject<HBITMAP> crop = CropPicture(action, picture, area);
    if (crop) EncodeBitmapPng(action, crop.get(), png);
    // On the clipboard before the dialog opens, so a cancelled dialog does not lose the capture.
    // The balloon rises by the tray and takes no focus from the dialog.
    if (crop && CopyBitmapToClipboard(action, crop.get(), area.width, area.height, png))
        ShowTrayBalloon(kCopiedTitle, kCopiedText);
    crop.reset();
    std::wstring path;
    if (!AskSavePath(action, suggested, path)) return;
    WriteScreenshotPng(action, png, path.c_str());
}

void StartAreaCrop() {
    // One overlay at a time: a second start while the first one's dialog is up is ignored.
    if (snip.overlay) return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = SnipWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = kSnipClass;
    RegisterClassExW(&wc);  // fails harmlessly from the second opening on: the class exists

    // Every monitor, left of and above the primary too. The program is per-monitor DPI aware, so
    // these are physical pixels whatever each monitor's scale.
    const ScreenRect reported{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                              GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    snip.frame = OverlayFrame(reported, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    snip.width = snip.frame.width;
    snip.height = snip.frame.height;
    snip.drag = {};
    // The wheel is hidden by now; once the screen has caught up, the picture shows it as the
    // user left it.
    WaitForTheScreenToCatchUp();
    snip.picture = CaptureScreenPicture(snip.frame);
    if (!snip.picture) {
        LogMessage(L"StartAreaCrop: screen capture FAILED, err=%lu", GetLastError());
        return;
    }
    snip.overlay = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kSnipClass, L"", WS_POPUP, snip.frame.left,
                                   snip.frame.top, snip.width, snip.height, nullptr, nullptr, instance, nullptr);
    if (!snip.overlay) {
        LogMessage(L"StartAreaCrop: CreateWindowExW FAILED, err=%lu", GetLastError());
        snip.picture.reset();
        return;
    }
    ShowWindow(snip.overlay, SW_SHOW);
    SetForegroundWindow(snip.overlay);  // Esc must reach it
    UpdateWindow(snip.overlay);
}

void CaptureFullScreen() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // Taken before the dialog opens, so the dialog is not in the picture, and once the screen
    // has caught up with the hidden wheel.
    WaitForTheScreenToCatchUp();
    ScopedGdiObject<HBITMAP> picture = CaptureScreenPicture(width, height);
    if (!picture) {
        LogMessage(L"CaptureFullScreen: screen capture FAILED, err=%lu", GetLastError());
        return;
    }
    OfferScreenshot(L"CaptureFullScreen", picture.get(), SelectionRect{0, 0, width, height}, L"screenshot.png");
}
