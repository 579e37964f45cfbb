#include "capture/screen_area.h"

#include <algorithm>

ScreenRect VirtualScreenOf(const std::vector<ScreenRect>& monitors) {
    if (monitors.empty()) return {};
    // In 64 bits: the right edge of a monitor far out must not wrap around.
    long long left = monitors[0].left, top = monitors[0].top;
    long long right = left + monitors[0].width, bottom = top + monitors[0].height;
    for (const ScreenRect& m : monitors) {
        left = std::min<long long>(left, m.left);
        top = std::min<long long>(top, m.top);
        right = std::max(right, static_cast<long long>(m.left) + m.width);
        bottom = std::max(bottom, static_cast<long long>(m.top) + m.height);
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

ScreenRect OverlayFrame(const ScreenRect& virtualScreen, int primaryWidth, int primaryHeight) {
    if (virtualScreen.width > 0 && virtualScreen.height > 0) return virtualScreen;
    return {0, 0, primaryWidth, primaryHeight};
}

void ScreenToOverlay(const ScreenRect& frame, int screenX, int screenY, int& x, int& y) {
    x = screenX - frame.left;
    y = screenY - frame.top;
}

ScreenRect SelectionOnScreen(const ScreenRect& frame, const SelectionRect& selection) {
    return {selection.left + frame.left, selection.top + frame.top, selection.width, selection.height};
}
