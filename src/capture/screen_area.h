// Where a capture comes from on the desktop: the virtual screen that spans every monitor, and
// the desktop rectangle of a selection made on the overlay that covers it. Portable.
//
// All values are physical pixels: the program is per-monitor DPI aware, so monitors of mixed
// scales report their real pixel sizes and the overlay's client pixels are the screen's own.
#pragma once

#include "capture/capture.h"

// A rectangle on the desktop. The primary monitor's top-left corner is (0, 0); monitors left of
// or above it have negative coordinates.
using ScreenRect = SelectionRect;

// The overlay's frame: the virtual screen the system reports, or the primary screen when that
// report is empty (a failed query must still leave a working crop).
ScreenRect OverlayFrame(const ScreenRect& virtualScreen, int primaryWidth, int primaryHeight);

// The desktop rectangle of a selection made in the overlay's client coordinates, which are the
// picture's: the overlay sits on the frame's top-left corner.
ScreenRect SelectionOnScreen(const ScreenRect& frame, const SelectionRect& selection);
