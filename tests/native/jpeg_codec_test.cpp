// The JPEG codec against Debian's own tools: decoding gives ImageMagick's pixels, encoding gives
// the bytes cjpeg writes with the same settings, the quality is the one asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imaging/jpeg_codec.h"
#include "pdf_test_support.h"

namespace {

using namespace pdftest;

// Raw RGB as ImageMagick decodes the file.
std::string ReferenceRgb(const std::filesystem::path& file) {
    // Any failure yields an empty string, so the size assertion in the decode test fails rather
    // than comparing unrelated output.
    const CommandResult r = RunCommand("convert " + Quote(file) + " -depth 8 rgb:-");
    return r.exitCode == 0 ? r.output : "";
}

// Output is reordered from BGRA bytes 2, 1, 0 to RGB with the alpha dropped, so it matches
// ImageMagick's raw output byte for byte.
std::string RgbOf(const JpegPicture& p) {
    std::string rgb;
    rgb.reserve(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        rgb += char(p.bgra[i + 2]);
        rgb += char(p.bgra[i + 1]);
        rgb += char(p.bgra[i]);
    }
    return rgb;
}

class JpegCodecFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // If either tool is missing, every test in the fixture is reported as skipped rather than
        // failed.
        if (RunCommand("convert -version").exitCode != 0 || RunCommand("cjpeg -version").exitCode != 0)
            GTEST_SKIP() << "ImageMagick or cjpeg (libjpeg-turbo-progs) is not installed";
    }
    // Each test writes its generated JPEG, PPM and raw files into this scratch directory.
    TempDir dir_{"jpeg-codec"};
};

TEST_F(JpegCodecFiles, DecodesToTheSamePixelsAsAnIndependentDecoder) {
    struct Case {
        const char* name;
        const char* make;
        bool decodes;
    } const cases[] = {
        {"baseline-420", "-size 97x61 plasma:fractal -sampling-factor 2x2 -quality 90", true},
        {"baseline-444", "-size 40x33 plasma:fractal -sampling-factor 1x1 -quality 95", true},
        {"progressive", "-size 64x48 gradient:red-blue -interlace JPEG -quality 80", true},
        {"gray", "-size 31x17 gradient: -colorspace Gray -quality 75", true},
        {"cmyk", "-size 16x16 gradient:cyan-yellow -colorspace CMYK", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir_.Path() / (std::string(c.name) + ".jpg");
        ASSERT_EQ(RunCommand(std::string("convert ") + c.make + " " + Quote(file)).exitCode, 0);
        const std::vector<uint8_t> bytes = ReadFileBytes(file);
        JpegPicture picture;
        ASSERT_EQ(DecodeJpeg(bytes.data(), bytes.size(), picture), c.decodes);
        // A picture that is refused must leave no pixels behind in the output.
        if (!c.decodes) {
            EXPECT_TRUE(picture.bgra.empty());
            continue;
        }
        const std::string reference = ReferenceRgb(file);
        ASSERT_EQ(reference.size(), size_t(picture.width) * picture.height * 3);
        EXPECT_TRUE(RgbOf(picture) == reference) << "pixels differ from ImageMagick's";
        // JPEG has no transparency, so every fourth byte must be fully opaque.
        for (size_t i = 3; i < picture.bgra.size(); i += 4) ASSERT_EQ(picture.bgra[i], 255);
    }
}

TEST_F(JpegCodecFiles, RefusesWhatIsNoJpeg) {
    const std::vector<uint8_t> text = Bytes("not a picture at all");
    // This is the start-of-image marker and the beginning of an APP0 marker, cut off before its
    // length is complete.
    const std::vector<uint8_t> header = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
    JpegPicture picture;
    EXPECT_FALSE(DecodeJpeg(text.data(), text.size(), picture));
    EXPECT_FALSE(DecodeJpeg(header.data(), header.size(), picture));
    EXPECT_FALSE(DecodeJpeg(nullptr, 0, picture));
}

TEST_F(JpegCodecFiles, EncodesAsCjpegDoesAtTheQualityAsked) {
    // A photo-like picture as raw pixels, the same input for us and for cjpeg.
    const auto ppm = dir_.Path() / "source.ppm";
    // cjpeg reads the PPM. The same pixels, extracted as raw RGB, are what EncodeJpeg receives.
    ASSERT_EQ(RunCommand("convert -size 320x200 plasma:fractal -blur 0x1 -depth 8 " + Quote(ppm)).exitCode, 0);
    const auto raw = dir_.Path() / "source.rgb";
    ASSERT_EQ(RunCommand("convert " + Quote(ppm) + " -depth 8 rgb:" + Quote(raw)).exitCode, 0);
    const std::vector<uint8_t> rgb = ReadFileBytes(raw);
    ASSERT_EQ(rgb.size(), 320u * 200 * 3);
    std::vector<uint8_t> bgra;
    // The alpha byte is set to 0. The expected match with cjpeg, which reads no alpha, means the
    // fourth byte must not affect the encoding.
    for (size_t i = 0; i < rgb.size(); i += 3) bgra.insert(bgra.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 0});

    size_t previousSize = 0;
    for (int quality : {60, 85}) {
        SCOPED_TRACE(quality);
        std::vector<uint8_t> ours;
        ASSERT_TRUE(EncodeJpeg(bgra.data(), 320, 200, 320 * 4, quality, ours));
        const auto theirs = dir_.Path() / ("cjpeg-" + std::to_string(quality) + ".jpg");
        // cjpeg runs with optimised Huffman tables and the integer DCT, and the byte comparison
        // needs the encoder to produce that same output.
        ASSERT_EQ(RunCommand("cjpeg -quality " + std::to_string(quality) + " -optimize -dct int -outfile " +
                             Quote(theirs) + " " + Quote(ppm)).exitCode, 0);
        EXPECT_TRUE(ours == ReadFileBytes(theirs)) << "not the bytes cjpeg writes";
        const auto file = dir_.Path() / ("ours-" + std::to_string(quality) + ".jpg");
        ASSERT_TRUE(WriteFileBytes(file, ours));
        // identify's %Q estimates the quality from the file's quantisation tables.
        const CommandResult q = RunCommand("identify -format %Q " + Quote(file));
        EXPECT_EQ(q.output, std::to_string(quality));
        // previousSize starts at 0, so the first quality only has to produce a file that is not
        // empty.
        EXPECT_GT(ours.size(), previousSize);  // 85 costs more bytes than 60
        previousSize = ours.size();
    }
    std::vector<uint8_t> none;
    // A quality of 0, a zero width and a stride of 100 bytes (shorter than 320 × 4) are all
    // refused, and the output vector stays empty.
    EXPECT_FALSE(EncodeJpeg(bgra.data(), 320, 200, 320 * 4, 0, none));
    EXPECT_FALSE(EncodeJpeg(bgra.data(), 0, 200, 320 * 4, 85, none));
    EXPECT_FALSE(EncodeJpeg(bgra.data(), 320, 200, 100, 85, none));  // rows shorter than the width
    EXPECT_TRUE(none.empty());
}

}  // namespace
