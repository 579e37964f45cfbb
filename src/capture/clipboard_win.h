// Screenshots on the clipboard, as soon as they are taken: a device-independent bitmap
// (CF_DIBV5; the system derives CF_DIB and CF_BITMAP from it) and the PNG file's own bytes under
// the registered format "PNG", which most programs paste without loss. Win32 side.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "capture/capture.h"

// The registered clipboard format "PNG".
UINT PngClipboardFormat();

// Empties the clipboard and puts `dib` on it as CF_DIBV5 and `png`, unless empty, as "PNG".
// False when the clipboard could not be had or took nothing; the cause is logged under `action`.
bool PutImageOnClipboard(const wchar_t* action, const std::vector<uint8_t>& dib, const std::vector<uint8_t>& png);

// The `area` of `picture` on the clipboard, with `png` (its encoding, possibly empty) beside the
// bitmap. False on failure, logged under `action`.
bool CopyScreenshotToClipboard(const wchar_t* action, HBITMAP picture, const SelectionRect& area,
                               const std::vector<uint8_t>& png);
// The whole of `picture` (width x height, a bitmap no DC holds) on the clipboard, the same way.
bool CopyBitmapToClipboard(const wchar_t* action, HBITMAP picture, int width, int height,
                           const std::vector<uint8_t>& png);
