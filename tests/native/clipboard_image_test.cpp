// The clipboard's bitmap of a screenshot, read back by ImageMagick as a BMP file: same size, the
// same pixels in the same places, and opaque although screen pictures carry no alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "capture/clipboard_image.h"
#include "pdf_test_support.h"

namespace {

// No symmetry: a flipped row order or a red/blue swap shows. The top byte is 0, as on the screen.
uint32_t Pattern(int x, int y) {
    return (static_cast<uint32_t>((x * 37 + y) & 255) << 16) | (static_cast<uint32_t>((y * 53) & 255) << 8) |
           static_cast<uint32_t>((x * 11 + y * 3) & 255);
}

// A .bmp file is the DIB behind a 14-byte file header that says where the pixels start.
std::vector<uint8_t> AsBmpFile(const std::vector<uint8_t>& dib) {
    const uint32_t size = static_cast<uint32_t>(14 + dib.size());
    const uint32_t offset = 14 + kDibV5HeaderSize;
    std::vector<uint8_t> file = {'B', 'M'};
    for (uint32_t v : {size, 0u, offset})
        for (int s = 0; s < 32; s += 8) file.push_back(static_cast<uint8_t>(v >> s));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

TEST(ClipboardImage, ImageMagickReadsTheSamePixelsOpaqueAndInPlace) {
    if (pdftest::RunCommand("convert -version").exitCode != 0) GTEST_SKIP() << "ImageMagick is not installed";
    pdftest::TempDir dir("clipdib");
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {3, 2}, {17, 5}, {64, 48}};
    for (const auto& s : sizes) {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) pixels.push_back(Pattern(x, y));
        const std::vector<uint8_t> dib = MakeClipboardDib(pixels.data(), s.width, s.height, pixels.size());
        ASSERT_EQ(dib.size(), kDibV5HeaderSize + pixels.size() * 4) << s.width << "x" << s.height;
        // Stored bottom-up (positive height), which every program pasting a DIB reads.
        EXPECT_EQ(static_cast<int32_t>(Le32(dib, 8)), s.height);

        const auto bmp = dir.Path() / ("shot-" + std::to_string(s.width) + "x" + std::to_string(s.height) + ".bmp");
        {
            const std::vector<uint8_t> file = AsBmpFile(dib);
            std::ofstream out(bmp, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        const pdftest::CommandResult size = pdftest::RunCommand("identify -format '%w %h' " + pdftest::Quote(bmp));
        EXPECT_EQ(size.output, std::to_string(s.width) + " " + std::to_string(s.height)) << size.output;
        const pdftest::CommandResult rgba =
            pdftest::RunCommand("convert " + pdftest::Quote(bmp) + " -depth 8 rgba:- 2>/dev/null");
        ASSERT_EQ(rgba.output.size(), pixels.size() * 4) << s.width << "x" << s.height;
        int bad = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(rgba.output.data()) + (y * s.width + x) * 4;
                const uint32_t want = Pattern(x, y);
                bad += p[0] != ((want >> 16) & 255) || p[1] != ((want >> 8) & 255) || p[2] != (want & 255) || p[3] != 255;
            }
        EXPECT_EQ(bad, 0) << s.width << "x" << s.height;
    }
}

TEST(ClipboardImage, RefusesSizesItCannotFill) {
    const std::vector<uint32_t> four(4, 0x123456);
    const struct {
        const char* name;
        const uint32_t* pixels;
        int width, height;
        size_t given;
    } cases[] = {
        {"no pixels", nullptr, 2, 2, 4},
        {"zero width", four.data(), 0, 4, 4},
        {"negative height", four.data(), 2, -2, 4},
        {"more than given", four.data(), 3, 2, 4},
        // Said to be there, but the block's size field cannot hold it: refused before reading.
        {"over 4 GB", four.data(), 40000, 40000, SIZE_MAX},
    };
    for (const auto& c : cases) EXPECT_TRUE(MakeClipboardDib(c.pixels, c.width, c.height, c.given).empty()) << c.name;
    EXPECT_FALSE(MakeClipboardDib(four.data(), 2, 2, four.size()).empty());
}
