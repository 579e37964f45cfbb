// A screenshot as the clipboard's device-independent bitmap (CF_DIBV5). Portable: the bytes are
// built here, the clipboard itself is the Win32 side's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Size of the BITMAPV5HEADER that opens the block.
constexpr uint32_t kDibV5HeaderSize = 124;

// The CF_DIBV5 block for width x height pixels given top-down as 0x00RRGGBB (the top byte, which
// GDI leaves at 0 on screen pictures, is ignored). The rows are stored bottom-up, as programs
// pasting a DIB expect, as 32-bit BGRA (BI_RGB) with every pixel opaque, in sRGB.
// Empty when the size is not positive, the pixels are too few or the block would not fit 4 GB.
std::vector<uint8_t> MakeClipboardDib(const uint32_t* pixels, int width, int height, size_t pixelCount);
