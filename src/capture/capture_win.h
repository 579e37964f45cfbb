// Screen tools: the area crop on a dimmed picture of the screen, and the full-screen shot.
// Win32 side. Both save PNG files where the user chooses in the save dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/win_handles.h"
#include "capture/capture.h"
#include "capture/screen_area.h"

// Opens the overlay over every monitor (the virtual screen) on a picture of them taken now;
// returns at once. The drag, the clipboard, the save dialog and the save happen in the
// overlay's own messages.
void StartAreaCrop();

// Takes the primary screen, puts it on the clipboard, then asks where to save it.
void CaptureFullScreen();

// The overlay while it is open, or null.
HWND AreaCropWindow();

// The balloon that tells the user a capture is on the clipboard.
extern const wchar_t kCopiedTitle[];
extern const wchar_t kCopiedText[];

// The primary screen from (0, 0) at width x height, in physical pixels; empty on failure.
ScopedGdiObject<HBITMAP> CaptureScreenPicture(int width, int height);
// The desktop rectangle `rect` (negative coordinates for monitors left of or above the primary).
ScopedGdiObject<HBITMAP> CaptureScreenPicture(const ScreenRect& rect);

// A new bitmap holding the `area` of `picture`; empty when the area is not on it or GDI fails,
// logged under `action`.
ScopedGdiObject<HBITMAP> CropPicture(const wchar_t* action, HBITMAP picture, const SelectionRect& area);

// The `area` of `picture` as PNG bytes. False on failure, which is logged under `action`.
bool EncodePngArea(const wchar_t* action, HBITMAP picture, const SelectionRect& area, std::vector<uint8_t>& png);
// The whole of `picture` (a bitmap no DC holds) as PNG bytes, the same way.
bool EncodeBitmapPng(const wchar_t* action, HBITMAP picture, std::vector<uint8_t>& png);

// Encodes the `area` of `picture` and writes it to `path`, replacing a file the user chose to
// replace. A failure is logged with its status and told to the user in a balloon; an existing
// file is only replaced once the whole new picture is written.
bool SaveScreenshotPng(const wchar_t* action, HBITMAP picture, const SelectionRect& area, const wchar_t* path);

// Writes encoded PNG bytes to `path` the same way; empty bytes (a failed encode) are a failure.
bool WriteScreenshotPng(const wchar_t* action, const std::vector<uint8_t>& png, const wchar_t* path);

// What both captures do once the picture is taken: encode the `area` once, put it on the
// clipboard with a balloon, then ask where to save it, starting from `suggested`.
void OfferScreenshot(const wchar_t* action, HBITMAP picture, const SelectionRect& area, const wchar_t* suggested);
