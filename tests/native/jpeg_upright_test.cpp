// The lossless turn against jpegtran's: the same pixels for every orientation, no orientation tag
// left, and a refusal where a perfect turn is impossible.
#include <gtest/gtest.h>

#include <string>

#include "pdf/jpeg_upright.h"
#include "pdf_test_support.h"

namespace {

using namespace pdftest;

class JpegUprightFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunCommand("jpegtran -version").exitCode != 0 || RunCommand("exiftool -ver").exitCode != 0)
            GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) or exiftool is not installed";
    }
    std::string Pixels(const std::filesystem::path& file) {
        const CommandResult r = RunCommand("convert " + Quote(file) + " -depth 8 rgb:- | sha256sum");
        return r.exitCode == 0 ? r.output : "failed: " + r.output;
    }
    TempDir dir_{"jpeg-upright"};
};

TEST_F(JpegUprightFiles, EveryOrientationGivesJpegtransPixels) {
    // EXIF orientation and the jpegtran options that undo it.
    struct Case {
        int orientation;
        const char* jpegtran;
    } const cases[] = {
        {2, "-flip horizontal"}, {3, "-rotate 180"}, {4, "-flip vertical"}, {5, "-transpose"},
        {6, "-rotate 90"},       {7, "-transverse"}, {8, "-rotate 270"},
    };
    // A phone photo's size (a whole number of 16 x 16 blocks), smaller to keep the test quick.
    const auto source = dir_.Path() / "photo.jpg";
    ASSERT_EQ(RunCommand("convert -size 1024x768 plasma:fractal -sampling-factor 2x2 -quality 92 " + Quote(source))
                  .exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const auto tagged = dir_.Path() / ("o" + std::to_string(c.orientation) + ".jpg");
        ASSERT_EQ(RunCommand("exiftool -q -o " + Quote(tagged) + " -Orientation#=" + std::to_string(c.orientation) +
                             " " + Quote(source)).exitCode, 0);
        const std::vector<uint8_t> bytes = ReadFileBytes(tagged);
        const auto turned = TurnJpegUpright(bytes.data(), bytes.size(), c.orientation);
        ASSERT_TRUE(turned.has_value());
        const auto ours = dir_.Path() / ("ours" + std::to_string(c.orientation) + ".jpg");
        ASSERT_TRUE(WriteFileBytes(ours, *turned));
        const auto theirs = dir_.Path() / ("theirs" + std::to_string(c.orientation) + ".jpg");
        ASSERT_EQ(RunCommand(std::string("jpegtran -perfect -copy none ") + c.jpegtran + " -outfile " + Quote(theirs) +
                             " " + Quote(source)).exitCode, 0);
        EXPECT_EQ(Pixels(ours), Pixels(theirs));
        EXPECT_EQ(RunCommand("exiftool -s -s -s -Orientation " + Quote(ours)).output, "");
    }
}

TEST_F(JpegUprightFiles, RefusesWhatCannotTurnPerfectly) {
    const auto odd = dir_.Path() / "odd.jpg";  // partial blocks at the right and bottom edges
    ASSERT_EQ(RunCommand("convert -size 1001x751 plasma:fractal -sampling-factor 2x2 " + Quote(odd)).exitCode, 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(odd);
    EXPECT_FALSE(TurnJpegUpright(bytes.data(), bytes.size(), 6).has_value());
    EXPECT_FALSE(TurnJpegUpright(bytes.data(), bytes.size(), 1).has_value());  // nothing to turn
    EXPECT_FALSE(TurnJpegUpright(bytes.data(), bytes.size(), 9).has_value());
    const std::vector<uint8_t> text = Bytes("no picture");
    EXPECT_FALSE(TurnJpegUpright(text.data(), text.size(), 6).has_value());
}

}  // namespace
