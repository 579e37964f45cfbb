#include "capture/clipboard_win.h"

#include <cstring>

#include "base/log_line.h"
#include "base/win_handles.h"
#include "capture/capture_win.h"
#include "capture/clipboard_image.h"

namespace {

using ScopedWindow = ScopedNullHandle<HWND, &DestroyWindow>;

class ScopedClipboard {
public:
    // Another program may hold the clipboard for a moment (a clipboard manager reading what the
    // last copy put there): a few short tries before giving up.
    explicit ScopedClipboard(HWND owner) {
        for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
            if (attempt) Sleep(20);
            open_ = OpenClipboard(owner) != FALSE;
        }
    }
    ~ScopedClipboard() {
        if (open_) CloseClipboard();
    }
    ScopedClipboard(const ScopedClipboard&) = delete;
    ScopedClipboard& operator=(const ScopedClipboard&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

ScopedGlobal CopyToGlobal(const std::vector<uint8_t>& bytes) {
    ScopedGlobal mem(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!mem) return mem;
    ScopedGlobalLock lock(mem.get());
    if (!lock.get()) return {};
    std::memcpy(lock.get(), bytes.data(), bytes.size());
    return mem;
}

// Hands the block to the clipboard, which owns it from then on; on failure it stays ours.
bool SetData(const wchar_t* action, UINT format, const std::vector<uint8_t>& bytes) {
    ScopedGlobal mem = CopyToGlobal(bytes);
    if (!mem) {
        LogMessage(L"%ls: clipboard memory of %zu bytes FAILED, err=%lu", action, bytes.size(), GetLastError());
        return false;
    }
    if (!SetClipboardData(format, mem.get())) {
        LogMessage(L"%ls: SetClipboardData(%u) FAILED, err=%lu", action, format, GetLastError());
        return false;
    }
    mem.release();
    return true;
}

}  // namespace

UINT PngClipboardFormat() { return RegisterClipboardFormatW(L"PNG"); }

bool PutImageOnClipboard(const wchar_t* action, const std::vector<uint8_t>& dib, const std::vector<uint8_t>& png) {
    if (dib.empty()) return false;
    // EmptyClipboard makes the opening window the owner; with no window SetClipboardData fails.
    // A message-only window of its own serves, so the capture needs no window of the caller's.
    ScopedWindow owner(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    if (!owner) {
        LogMessage(L"%ls: clipboard window FAILED, err=%lu", action, GetLastError());
        return false;
    }
    ScopedClipboard clipboard(owner.get());
    if (!clipboard) {
        LogMessage(L"%ls: OpenClipboard FAILED, err=%lu", action, GetLastError());
        return false;
    }
    if (!EmptyClipboard()) {
        LogMessage(L"%ls: EmptyClipboard FAILED, err=%lu", action, GetLastError());
        return false;
    }
    const bool bitmap = SetData(action, CF_DIBV5, dib);
    // The PNG is the lossless extra; a bitmap alone still pastes everywhere.
    const bool encoded = !png.empty() && SetData(action, PngClipboardFormat(), png);
    return bitmap || encoded;
}

bool CopyScreenshotToClipboard(const wchar_t* action, HBITMAP picture, const SelectionRect& area,
                               const std::vector<uint8_t>& png) {
    ScopedGdiObject<HBITMAP> crop = CropPicture(action, picture, area);
    return crop && CopyBitmapToClipboard(action, crop.get(), area.width, area.height, png);
}

bool CopyBitmapToClipboard(const wchar_t* action, HBITMAP picture, int width, int height,
                           const std::vector<uint8_t>& png) {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    ScopedGetDc screen(nullptr);
    if (!screen || GetDIBits(screen.get(), picture, 0, static_cast<UINT>(height), pixels.data(), &bi,
                             DIB_RGB_COLORS) != height) {
        LogMessage(L"%ls: GetDIBits FAILED, err=%lu", action, GetLastError());
        return false;
    }
    const std::vector<uint8_t> dib = MakeClipboardDib(pixels.data(), width, height, pixels.size());
    return PutImageOnClipboard(action, dib, png);
}
