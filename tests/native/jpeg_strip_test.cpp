// The metadata stripper on real JPEG files made by ImageMagick and tagged by exiftool: the
// stripped file decodes to exactly the input's pixels, carries no camera or place data, keeps
// what colour depends on, and ends at the image's own end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pdf/jpeg_strip.h"
#include "pdf_test_support.h"

namespace {

using namespace pdftest;

bool Contains(const std::vector<uint8_t>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// An APP2 segment of the given identifier and filler, put right after APP0 (or SOI).
std::vector<uint8_t> WithApp2(std::vector<uint8_t> jpeg, std::string_view id) {
    std::vector<uint8_t> segment = {0xFF, 0xE2};
    std::string body(id);
    body.append(40, 'x');
    PutBigEndian16(segment, static_cast<uint32_t>(body.size() + 2));
    segment.insert(segment.end(), body.begin(), body.end());
    size_t at = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + ((jpeg[4] << 8) | jpeg[5]);
    jpeg.insert(jpeg.begin() + static_cast<ptrdiff_t>(at), segment.begin(), segment.end());
    return jpeg;
}

std::string DecodedPixels(const std::filesystem::path& file) {
    const CommandResult r = RunCommand("convert " + Quote(file) + " -depth 8 rgb:- | sha256sum");
    return r.exitCode == 0 ? r.output : "decode failed: " + r.output;
}

class JpegStripFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunCommand("exiftool -ver").exitCode != 0 || RunCommand("convert -version").exitCode != 0) {
            GTEST_SKIP() << "exiftool or ImageMagick is not installed";
        }
    }
    TempDir dir_{"jpeg-strip"};
};

TEST_F(JpegStripFiles, StrippedFilesDecodeAlikeAndCarryNoMetadata) {
    struct Case {
        const char* name;
        const char* make;        // ImageMagick options before the output name
        const char* app2;        // an APP2 identifier to add by hand, or ""
        bool appendTrailer;      // a second picture after the end-of-image marker
        std::string_view kept;   // an identifier that must survive, or ""
    };
    const Case cases[] = {
        {"camera", "-size 96x64 plasma:fractal -quality 95", "ICC_PROFILE\0", false, "ICC_PROFILE"},
        {"progressive", "-size 80x48 gradient:red-blue -interlace JPEG -quality 90", "", false, "JFIF"},
        {"cmyk", "-size 40x40 gradient:cyan-yellow -colorspace CMYK -quality 92", "", false, "Adobe"},
        {"gray", "-size 33x17 gradient: -colorspace Gray -quality 80", "", false, ""},
        {"phone", "-size 64x64 plasma:fractal -quality 88", "MPF\0", true, "JFIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = dir_.Path() / (std::string(c.name) + ".jpg");
        ASSERT_EQ(RunCommand(std::string("convert ") + c.make + " " + Quote(input)).exitCode, 0);
        // What a camera and a photo editor leave in a file.
        const CommandResult tagged = RunCommand(
            "exiftool -q -overwrite_original -Make=Cam -Model=X1 -Orientation#=1 -GPSLatitude=48.85 "
            "-GPSLatitudeRef=N -GPSLongitude=2.29 -GPSLongitudeRef=E -XMP:Creator=Someone "
            "-IPTC:Keywords=secret -Comment=hello " + Quote(input));
        ASSERT_EQ(tagged.exitCode, 0) << tagged.output;
        std::vector<uint8_t> bytes = ReadFileBytes(input);
        if (*c.app2) bytes = WithApp2(std::move(bytes), std::string_view(c.app2, std::string_view(c.app2).size() + 1));
        const size_t imageEnd = bytes.size();
        if (c.appendTrailer) {
            Append(bytes, ReadFileBytes(input));  // what some phones put after the picture
        }
        ASSERT_TRUE(WriteFileBytes(input, bytes));

        const std::optional<std::vector<uint8_t>> stripped = StripJpegMetadata(bytes.data(), bytes.size());
        ASSERT_TRUE(stripped.has_value());
        const auto output = dir_.Path() / (std::string(c.name) + "-stripped.jpg");
        ASSERT_TRUE(WriteFileBytes(output, *stripped));

        EXPECT_EQ(DecodedPixels(output), DecodedPixels(input));
        const CommandResult left = RunCommand("exiftool -m -s -s -s -EXIF:all -GPS:all -XMP:all -IPTC:all -Comment "
                                              "-Photoshop:all " + Quote(output));
        EXPECT_EQ(left.exitCode, 0);
        EXPECT_EQ(left.output, "") << "metadata left in the stripped file";
        EXPECT_LT(stripped->size(), imageEnd);
        EXPECT_EQ((*stripped)[stripped->size() - 2], 0xFF);
        EXPECT_EQ((*stripped)[stripped->size() - 1], 0xD9);
        if (!c.kept.empty()) {
            EXPECT_TRUE(Contains(*stripped, c.kept)) << c.kept;
        }
        EXPECT_FALSE(Contains(*stripped, "MPF"));
        // Stripping twice changes nothing more.
        const auto again = StripJpegMetadata(stripped->data(), stripped->size());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *stripped);
    }
}

TEST(JpegStrip, RefusesBytesThatAreNoWholeJpeg) {
    std::vector<uint8_t> good = WithComment(MakeJpeg(8, 8, 200), "note");
    ASSERT_TRUE(StripJpegMetadata(good.data(), good.size()).has_value());

    std::vector<uint8_t> longSegment = good;
    longSegment[4] = 0x7F;  // APP0's length now runs past the end
    std::vector<uint8_t> zeroMarker = good;
    zeroMarker[3] = 0x00;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a JPEG", Bytes("%PDF-1.4 hello")},
        {"no end-of-image marker", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"cut inside the scan", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2))},
        {"segment longer than the file", longSegment},
        {"stuffed zero where a marker must be", zeroMarker},
        {"only the start marker", {0xFF, 0xD8}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(StripJpegMetadata(c.bytes.data(), c.bytes.size()).has_value()) << c.name;
    }
}

}  // namespace
