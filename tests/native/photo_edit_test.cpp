// The photo actions' picture work judged by independent tools: ImageMagick's Lanczos resize,
// jpegtran's turns, exiftool's reading of what the strip leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "imaging/chunk_privacy.h"
#include "imaging/exif_orientation.h"
#include "imaging/photo_edit.h"
#include "pdf_test_support.h"

namespace {

using namespace pdftest;

class PhotoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunCommand("jpegtran -version").exitCode != 0 || RunCommand("exiftool -ver").exitCode != 0 ||
            RunCommand("compare -version").exitCode != 0)
            GTEST_SKIP() << "jpegtran, exiftool or ImageMagick is not installed";
    }
    std::filesystem::path File(const std::string& name) const { return dir_.Path() / name; }
    std::string Run(const std::string& command) {
        const CommandResult r = RunCommand(command);
        EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
        return r.output;
    }
    std::string Pixels(const std::filesystem::path& file) {
        const CommandResult r = RunCommand("convert " + Quote(file) + " -depth 8 rgb:- | sha256sum");
        return r.exitCode == 0 ? r.output : "failed: " + r.output;
    }
    std::string Tag(const std::filesystem::path& file, const std::string& tag) {
        std::string out = RunCommand("exiftool -s3 -n -" + tag + " " + Quote(file)).output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    TempDir dir_{"photo-edit"};
};

}  // namespace

TEST(PhotoEdit, LongestEdgeNeverGrows) {
    struct Case {
        uint32_t w, h, longest;
        PixelSize want;
    } const cases[] = {
        {4000, 3000, 800, {800, 600}}, {3000, 4000, 800, {600, 800}}, {800, 600, 800, {800, 600}},
        {500, 300, 800, {500, 300}},   {10000, 1, 800, {800, 1}},     {1, 10000, 16384, {1, 10000}},
        {1001, 1000, 1, {1, 1}},       {333, 100, 100, {100, 30}},
    };
    for (const Case& c : cases) EXPECT_EQ(FitLongestEdge(c.w, c.h, c.longest), c.want) << c.w << "x" << c.h << " to " << c.longest;
}

// A photo-like picture, shrunk the way ImageMagick's -filter Lanczos -resize does, at 35 dB or better.
TEST_F(PhotoFiles, ResizeMatchesImageMagicksLanczos) {
    const auto source = File("source.png");
    // Fine hatching over a photo-like ground: a filter that picks or blurs badly shows at once.
    Run("convert -size 1200x900 plasma:fractal \\( -size 1200x900 pattern:crosshatch30 \\) -compose multiply -composite " +
        Quote(source));
    Run("convert " + Quote(source) + " -depth 8 bgra:" + Quote(File("source.bgra")));
    const std::vector<uint8_t> pixels = ReadFileBytes(File("source.bgra"));
    ASSERT_EQ(pixels.size(), 1200u * 900u * 4u);
    const PixelSize size = FitLongestEdge(1200, 900, 400);
    PixelBuffer out;
    ASSERT_TRUE(ResizeBgra(pixels.data(), 1200, 900, 1200 * 4, size.width, size.height, out));
    ASSERT_TRUE(WriteFileBytes(File("ours.bgra"), std::vector<uint8_t>(out.begin(), out.end())));
    Run("convert -size 400x300 -depth 8 bgra:" + Quote(File("ours.bgra")) + " " + Quote(File("ours.png")));
    Run("convert " + Quote(source) + " -filter Lanczos -resize 400x300 " + Quote(File("magick.png")));
    const CommandResult psnr = RunCommand("compare -metric PSNR " + Quote(File("ours.png")) + " " +
                                          Quote(File("magick.png")) + " null:");
    const double db = std::atof(psnr.output.c_str());
    EXPECT_GE(db, 35.0) << psnr.output;
    // Nearest-neighbour picking, a fault a broken filter falls back to, must score lower.
    Run("convert " + Quote(source) + " -sample 400x300 " + Quote(File("sampled.png")));
    const double sampled = std::atof(RunCommand("compare -metric PSNR " + Quote(File("sampled.png")) + " " +
                                                Quote(File("magick.png")) + " null:").output.c_str());
    EXPECT_GT(db, sampled + 3.0) << "ours " << db << " dB, sampled " << sampled << " dB";
}

// Each quarter turn against jpegtran's, on a size that turns perfectly and on one that needs the
// trim, with and without an orientation to stand upright first; the tag ends at 1.
TEST_F(PhotoFiles, TurnsGiveJpegtransPixels) {
    struct Case {
        const char* size;
        int orientation;
        int degrees;
        const char* jpegtran;  // on the file as stored
        bool trimmed;
    } const cases[] = {
        {"320x240", 0, 90, "-rotate 90", false},        {"320x240", 0, 180, "-rotate 180", false},
        {"320x240", 0, 270, "-rotate 270", false},      {"320x240", 6, 90, "-rotate 180", false},
        {"320x240", 8, 90, "", false},                  {"320x240", 2, 90, "-transverse", false},
        {"203x150", 1, 90, "-rotate 90 -trim", true},   {"203x150", 1, 270, "-rotate 270 -trim", true},
        {"203x150", 1, 180, "-rotate 180 -trim", true},   {"320x150", 3, 180, "", false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.size) + " o" + std::to_string(c.orientation) + " +" +
                                 std::to_string(c.degrees);
        const auto source = File("turn.jpg");
        Run("convert -size " + std::string(c.size) + " plasma:fractal -sampling-factor 2x2 -quality 90 " + Quote(source));
        if (c.orientation > 0)
            Run("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " " + Quote(source));
        const std::vector<uint8_t> bytes = ReadFileBytes(source);
        ASSERT_EQ(ReadJpegExifOrientation(bytes.data(), bytes.size()), c.orientation) << what;
        const std::optional<TurnedJpeg> turned = TurnJpeg(bytes.data(), bytes.size(), c.orientation, c.degrees);
        ASSERT_TRUE(turned) << what;
        EXPECT_EQ(turned->trimmed, c.trimmed) << what;
        ASSERT_TRUE(WriteFileBytes(File("ours.jpg"), turned->bytes));
        Run("jpegtran -copy none " + std::string(c.jpegtran) + " -outfile " + Quote(File("want.jpg")) + " " + Quote(source));
        EXPECT_EQ(Pixels(File("ours.jpg")), Pixels(File("want.jpg"))) << what;
        EXPECT_EQ(Tag(File("ours.jpg"), "Orientation"), c.orientation > 0 ? "1" : "") << what;
    }
    const std::vector<uint8_t> notJpeg = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    EXPECT_FALSE(TurnJpeg(notJpeg.data(), notJpeg.size(), 0, 90));
}

// A phone photo's private parts go; its date, camera, exposure, orientation, IPTC, comment, colour
// profile and coded picture stay, in either byte order. A damaged Exif goes whole but for the
// orientation.
TEST_F(PhotoFiles, StripLeavesNoLocationSerialOrThumbnail) {
    const auto thumb = File("thumb.jpg");
    Run("convert -size 160x120 xc:orange " + Quote(thumb));
    struct Case {
        const char* order;
        bool damaged;  // the Exif IFD pointer leads outside the segment
    } const cases[] = {{"II", false}, {"MM", false}, {"MM", true}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.order) + (c.damaged ? " damaged" : "");
        const auto source = File(std::string("phone-") + c.order + ".jpg");
        Run("convert -size 640x480 plasma:fractal -quality 90 " + Quote(source));
        Run("exiftool -q -overwrite_original -n -ExifByteOrder=" + std::string(c.order) +
            " -Orientation=6 -GPSLatitude=-6.2 -GPSLatitudeRef=S -GPSLongitude=106.8 -GPSLongitudeRef=E "
            "-SerialNumber=SN12345 -LensSerialNumber=LS777 -CameraSerialNumber=CS42 -Make=Cam -Model=Cam-9 "
            "'-DateTimeOriginal=2024:05:06 07:08:09' -ExposureTime=0.01 -InteropIndex=R98 -IPTC:City=Bandung "
            "'-Comment=a comment' -XMP-exif:GPSLatitude=-6.2 '-ThumbnailImage<=" + thumb.string() +
            "' '-PhotoshopThumbnail<=" + thumb.string() + "' '-ICC_Profile<=/usr/share/color/icc/ghostscript/a98.icc' " +
            Quote(source));
        std::vector<uint8_t> bytes = ReadFileBytes(source);
        const std::string before = Run("exiftool -a -G1 -s " + Quote(source));
        for (const char* there : {"GPS", "SerialNumber", "ThumbnailImage", "PhotoshopThumbnail", "DateTimeOriginal", "City"})
            ASSERT_NE(before.find(there), std::string::npos) << what << ": the fixture lacks " << there;
        if (c.damaged) {
            const std::string exif = "Exif";
            const auto tiff = std::search(bytes.begin(), bytes.end(), exif.begin(), exif.end()) + 6;
            const uint8_t pointer[] = {0x87, 0x69};
            const auto entry = std::search(tiff, bytes.end(), std::begin(pointer), std::end(pointer));
            ASSERT_NE(entry, bytes.end()) << what;
            std::fill(entry + 8, entry + 12, 0xFF);
        }
        const std::optional<std::vector<uint8_t>> stripped =
            StripJpegPrivacy(bytes.data(), bytes.size(), ReadJpegExifOrientation(bytes.data(), bytes.size()));
        ASSERT_TRUE(stripped) << what;
        const auto out = File(std::string("stripped-") + c.order + (c.damaged ? "-damaged" : "") + ".jpg");
        ASSERT_TRUE(WriteFileBytes(out, *stripped));
        const std::string all = Run("exiftool -a -G1 -s " + Quote(out));
        for (const char* gone : {"GPS", "SerialNumber", "Thumbnail", "IFD1"})
            EXPECT_EQ(all.find(gone), std::string::npos) << what << ": " << gone << " is left:\n" << all;
        EXPECT_EQ(Tag(out, "Orientation"), "6") << what;
        if (c.damaged) {
            EXPECT_EQ(Tag(out, "Make"), "") << what;
        } else {
            // exiftool's own check of the structure written afresh (offsets, order, types, what a
            // JPEG must carry) finds nothing the source did not have.
            const std::string validate = "exiftool -validate -warning -a -s3 ";
            EXPECT_EQ(Run(validate + Quote(out)), Run(validate + Quote(source))) << what;
            for (const char* kept : {"DateTimeOriginal", "Make", "Model", "ExposureTime", "InteropIndex", "ExifByteOrder"})
                EXPECT_EQ(Tag(out, kept), Tag(source, kept)) << what << ": " << kept;
        }
        for (const char* kept : {"City", "Comment", "ProfileDescription"}) {
            EXPECT_FALSE(Tag(out, kept).empty()) << what << ": " << kept;
            EXPECT_EQ(Tag(out, kept), Tag(source, kept)) << what << ": " << kept;
        }
        // The coded picture, from the start of its scan to the end, is the source's byte for byte.
        // The last scan is the picture's: the thumbnail's comes earlier, inside the Exif segment.
        auto scan = [](const std::vector<uint8_t>& b) {
            for (size_t i = b.size() - 1; i-- > 2;)
                if (b[i] == 0xFF && b[i + 1] == 0xDA) return std::vector<uint8_t>(b.begin() + long(i), b.end());
            return std::vector<uint8_t>();
        };
        ASSERT_FALSE(scan(bytes).empty()) << what;
        EXPECT_TRUE(scan(bytes) == scan(*stripped)) << what;
        EXPECT_EQ(Pixels(out), Pixels(source)) << what;
    }
}

// The phone photo of the strip above, through ImageMagick and cwebp into a 16-bit PNG, a palette
// PNG, a lossy and a lossless WebP that carry its Exif (GPS, serial, thumbnail, orientation 6), XMP,
// IPTC and an ICC profile. The strip leaves exiftool no private part to find; the orientation, the
// profile's bytes and the decoded pixels are the source's.
TEST_F(PhotoFiles, StripKeepsPngAndWebpProfileAndPixels) {
    if (RunCommand("webpmux -version").exitCode != 0 || RunCommand("dwebp -version").exitCode != 0 ||
        RunCommand("cwebp -version").exitCode != 0)
        GTEST_SKIP() << "the WebP tools are not installed";
    const auto thumb = File("thumb.jpg");
    const auto photo = File("photo.jpg");
    Run("convert -size 160x120 xc:orange " + Quote(thumb));
    Run("convert -size 64x48 plasma:fractal -profile /usr/share/color/icc/ghostscript/a98.icc -quality 90 " + Quote(photo));
    Run("exiftool -q -overwrite_original -n -EXIF:Orientation=6 -GPSLatitude=-6.2 -GPSLatitudeRef=S "
        "-EXIF:SerialNumber=SN12345 -EXIF:Make=Cam -XMP-exif:GPSLatitude=-6.2 -IPTC:City=Bandung "
        "'-ThumbnailImage<=" + thumb.string() + "' " + Quote(photo));
    struct Case {
        const char* name;
        const char* make;    // the command that writes the file from the photo
        const char* pixels;  // an independent decoder's pixels on stdout
    } const cases[] = {
        {"deep.png", "convert %in -depth 16 %out", "convert %f -depth 16 rgba:-"},
        {"palette.png", "convert %in -colors 16 PNG8:%out", "convert %f -depth 8 rgba:-"},
        {"lossy.webp", "cwebp -quiet -metadata all %in -o %out", "dwebp -quiet -pam %f -o -"},
        {"lossless.webp", "cwebp -quiet -lossless -metadata all %in -o %out", "dwebp -quiet -pam %f -o -"},
    };
    auto fill = [](std::string text, const std::string& key, const std::string& value) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
        return text;
    };
    for (const Case& c : cases) {
        const auto source = File(c.name);
        const auto out = File(std::string("stripped-") + c.name);
        Run(fill(fill(c.make, "%in", Quote(photo)), "%out", Quote(source)));
        const std::string before = Run("exiftool -a -G1 -s " + Quote(source));
        for (const char* there : {"GPS", "SerialNumber", "ThumbnailImage", "XMP", "ICC_Profile"})
            ASSERT_NE(before.find(there), std::string::npos) << c.name << ": the fixture lacks " << there;
        const std::vector<uint8_t> bytes = ReadFileBytes(source);
        const bool png = std::string(c.name).ends_with(".png");
        const auto stripped = png ? StripPngPrivacy(bytes.data(), bytes.size()) : StripWebpPrivacy(bytes.data(), bytes.size());
        ASSERT_TRUE(stripped) << c.name;
        ASSERT_TRUE(WriteFileBytes(out, *stripped));
        // Whole again (every CRC and length right), and with nothing more to take out.
        const auto again = png ? StripPngPrivacy(stripped->data(), stripped->size())
                               : StripWebpPrivacy(stripped->data(), stripped->size());
        EXPECT_TRUE(again && *again == *stripped) << c.name;
        const std::string all = Run("exiftool -a -G1 -s " + Quote(out));
        for (const char* gone : {"GPS", "SerialNumber", "Thumbnail", "IFD1", "XMP", "IPTC", "City"})
            EXPECT_EQ(all.find(gone), std::string::npos) << c.name << ": " << gone << " is left:\n" << all;
        EXPECT_EQ(Tag(out, "Orientation"), "6") << c.name;
        EXPECT_EQ(Tag(out, "Make"), "Cam") << c.name;
        // exiftool's check of the chunks (CRCs, VP8X flags, RIFF size) and the Exif finds nothing
        // the source did not have.
        const std::string validate = "exiftool -validate -warning -a -s3 ";
        const std::string sourceWarnings = Run(validate + Quote(source));
        std::istringstream warnings(Run(validate + Quote(out)));
        for (std::string line; std::getline(warnings, line);) {
            if (!line.starts_with("[")) continue;  // the count and the file name, not a warning
            EXPECT_NE(sourceWarnings.find(line), std::string::npos) << c.name << ": " << line;
        }
        const std::string profile = Run("exiftool -b -ICC_Profile " + Quote(source) + " | sha256sum");
        EXPECT_EQ(Run("exiftool -b -ICC_Profile " + Quote(out) + " | sha256sum"), profile) << c.name;
        const std::string pixels = Run(fill(c.pixels, "%f", Quote(source)) + " | sha256sum");
        EXPECT_EQ(Run(fill(c.pixels, "%f", Quote(out)) + " | sha256sum"), pixels) << c.name;
        if (!png) {
            const std::string info = Run("webpmux -info " + Quote(out));
            EXPECT_NE(info.find("ICC profile EXIF metadata"), std::string::npos) << c.name << info;
            EXPECT_EQ(info.find("XMP"), std::string::npos) << c.name << info;
        }
    }
}

// Bytes that are not a whole PNG or WebP give nothing, so the caller writes the pixels afresh:
// a PNG cut before IEND or with a CRC wrong, a WebP whose RIFF size runs past its end.
TEST_F(PhotoFiles, StripRefusesBrokenPngAndWebp) {
    Run("convert -size 8x8 xc:red " + Quote(File("small.png")) + " && convert -size 8x8 xc:red " + Quote(File("small.webp")));
    std::vector<uint8_t> png = ReadFileBytes(File("small.png")), webp = ReadFileBytes(File("small.webp"));
    ASSERT_TRUE(StripPngPrivacy(png.data(), png.size()) && StripWebpPrivacy(webp.data(), webp.size()));
    EXPECT_FALSE(StripPngPrivacy(png.data(), png.size() - 12));
    png[8 + 8 + 13] ^= 1;  // IHDR's CRC
    EXPECT_FALSE(StripPngPrivacy(png.data(), png.size()));
    EXPECT_FALSE(StripWebpPrivacy(webp.data(), webp.size() - 1));
}

// A turned JPEG keeps its Exif, location included, but not the thumbnail: upright now, it would show
// the picture as it was stored. No copy of the thumbnail's bytes is left in the file.
TEST_F(PhotoFiles, TurnDropsTheUnturnedThumbnail) {
    const auto thumb = File("thumb.jpg");
    const auto source = File("turn-thumb.jpg");
    Run("convert -size 160x120 plasma:fractal " + Quote(thumb));
    Run("convert -size 320x240 plasma:fractal -quality 90 " + Quote(source));
    Run("exiftool -q -overwrite_original -n -Orientation=6 -GPSLatitude=-6.2 -SerialNumber=SN1 -Make=Cam "
        "'-ThumbnailImage<=" + thumb.string() + "' " + Quote(source));
    const std::vector<uint8_t> bytes = ReadFileBytes(source);
    const std::optional<TurnedJpeg> turned = TurnJpeg(bytes.data(), bytes.size(), 6, 90);
    ASSERT_TRUE(turned);
    const auto out = File("turned-thumb.jpg");
    ASSERT_TRUE(WriteFileBytes(out, turned->bytes));
    EXPECT_EQ(Run("exiftool -a -s -IFD1:all " + Quote(out)), "");
    for (const char* kept : {"GPSLatitude", "SerialNumber", "Make"}) EXPECT_EQ(Tag(out, kept), Tag(source, kept)) << kept;
    EXPECT_EQ(Tag(out, "Orientation"), "1");
    const std::vector<uint8_t> small = ReadFileBytes(thumb);
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), small.begin(), small.end()), bytes.end());
    EXPECT_EQ(std::search(turned->bytes.begin(), turned->bytes.end(), small.begin(), small.end()), turned->bytes.end());
}
