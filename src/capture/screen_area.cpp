/*
 * Picks the overlay's frame, falling back to the primary screen when the virtual screen is empty,
 * and shifts selections onto the desktop.
 */
#include "capture/screen_area.h"

ScreenRect OverlayFrame(const ScreenRect& virtualScreen, int primaryWidth, int primaryHeight) {
    if (virtualScreen.width > 0 && virtualScreen.height > 0) return virtualScreen;
    return {0, 0, primaryWidth, primaryHeight};
}

ScreenRect SelectionOnScreen(const ScreenRect& frame, const SelectionRect& selection) {
    // A frame at -1920,0 and a selection at 100,50 give -1820,50.
    return {selection.left + frame.left, selection.top + frame.top, selection.width, selection.height};
}
