#include "capture/clipboard_image.h"

#include <cstring>

namespace {

void Put32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}
void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr uint32_t kLcsGmImages = 4;

}  // namespace

std::vector<uint8_t> MakeClipboardDib(const uint32_t* pixels, int width, int height, size_t pixelCount) {
    if (!pixels || width <= 0 || height <= 0) return {};
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (count > pixelCount || count * 4 > 0xFFFFFFFFull - kDibV5HeaderSize) return {};
    const uint32_t imageSize = static_cast<uint32_t>(count * 4);
    std::vector<uint8_t> dib(kDibV5HeaderSize + size_t{imageSize}, 0);
    uint8_t* h = dib.data();
    Put32(h + 0, kDibV5HeaderSize);
    Put32(h + 4, static_cast<uint32_t>(width));
    Put32(h + 8, static_cast<uint32_t>(height));  // positive: bottom-up
    Put16(h + 12, 1);                             // planes
    Put16(h + 14, 32);                            // bits per pixel
    // Plain BGRA rather than explicit masks: the CF_DIB the system derives from it is then plain
    // too, which every reader handles (masks after a small header trip up some older ones).
    Put32(h + 16, kBiRgb);
    Put32(h + 20, imageSize);
    // Resolution, colours used and important, and the masks (only read with bit fields) stay 0.
    Put32(h + 56, kLcsSrgb);
    // Endpoints and gammas (60..107) stay 0: they only count for calibrated colour spaces.
    Put32(h + 108, kLcsGmImages);
    // Profile data, profile size and reserved stay 0.

    // A screen picture's top byte is 0, which a reader that takes the fourth byte for alpha would
    // show as fully transparent: every pixel is made opaque.
    uint8_t* out = h + kDibV5HeaderSize;
    for (int row = height - 1; row >= 0; --row) {
        const uint32_t* src = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x, out += 4) Put32(out, 0xFF000000u | (src[x] & 0x00FFFFFFu));
    }
    return dib;
}
