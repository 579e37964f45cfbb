// JPEG decoding and encoding over libjpeg-turbo, on plain 32-bit pixel buffers. Portable.
// The same pixels on every Windows, the quality asked for, optimised Huffman tables, and nothing
// of the input's metadata in what is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/pixel_buffer.h"

// A decoded picture: top-down rows of width * 4 bytes, BGRA with every alpha byte 255.
struct JpegPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelBuffer bgra;
};

// FF D8 FF: the file's first bytes say it is a JPEG, whatever its name.
bool IsJpegSignature(const uint8_t* data, size_t size);

// Decodes baseline and progressive JPEGs in gray, YCbCr or RGB with the accurate inverse DCT.
// False for anything else (CMYK, 12-bit, arithmetic coding where the library lacks it, damage it
// cannot get past, more than 2^28 pixels); `picture` is left empty then, and another decoder may try.
bool DecodeJpeg(const uint8_t* data, size_t size, JpegPicture& picture);

// A baseline JPEG of top-down BGRA rows (`stride` bytes apart; alpha ignored) at `quality`
// (1..100), 4:2:0, with optimised Huffman tables and a JFIF header only. False on failure, with
// `out` empty.
bool EncodeJpeg(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride, int quality,
                std::vector<uint8_t>& out);
