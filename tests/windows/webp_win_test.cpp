// WebP out and in through the image actions, the WIC fallback decoder, and files nothing can read.
// Outputs are checked by Debian's own WebP tools and qpdf where Wine can start them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/gdiplus_flat.h"
#include "fake_tray_win.h"
#include "image_fixtures_win.h"
#include "imaging/codec_win.h"
#include "imaging/image_actions_win.h"
#include "imaging/webp_codec.h"
#include "imaging/wic_win.h"
#include "pdf/pdf_actions_win.h"
#include "win_test_util.h"

namespace {

// A PAM file's size and pixels (dwebp -pam writes RGB_ALPHA, 4 bytes a pixel).
struct Pam {
    unsigned width = 0, height = 0, depth = 0;
    std::string pixels;
    // Byte 3 of each 4-byte pixel is alpha. For example, (1, 0) in a 64-wide image reads byte 7.
    unsigned char alphaAt(unsigned x, unsigned y) const { return pixels[(size_t(y) * width + x) * 4 + 3]; }
};
// Accepts only a header starting "P7\n" and ending at "ENDHDR\n", with DEPTH 4 and exactly width ×
// height × 4 bytes after it. A key that is not found reads as 0.
bool ReadPam(const std::string& bytes, Pam& pam) {
    const size_t end = bytes.find("ENDHDR\n");
    if (bytes.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return false;
    const std::string head = bytes.substr(0, end);
    auto number = [&head](const char* key) {
        const size_t at = head.find(key);
        // stoul reads the digits after the key and stops at the newline.
        return at == std::string::npos ? 0u : unsigned(std::stoul(head.substr(at + std::strlen(key))));
    };
    pam.width = number("WIDTH ");
    pam.height = number("HEIGHT ");
    pam.depth = number("DEPTH ");
    // 7 is the length of "ENDHDR\n", so the pixels start right after it.
    pam.pixels = bytes.substr(end + 7);
    return pam.depth == 4 && pam.pixels.size() == size_t(pam.width) * pam.height * 4;
}

// An image read back through the code under test (so WebP files too), as 32-bit ARGB.
bool OpenAsArgb(const std::wstring& path, fixture::DecodedImage& out) {
    // Reset first, so a failed open leaves no pixels from an earlier call.
    out = {};
    GdipImageHolder image;
    return OpenImageFile(path.c_str(), image) == Ok && fixture::ReadPixels(image.get(), out);
}

// Where the expected colour has zero alpha, only zero alpha is required and the colour channels
// are not compared. Elsewhere a near match is enough, which lets lossy codecs pass.
void ExpectQuadrants(const fixture::DecodedImage& image, const std::vector<uint32_t>& expected) {
    const std::vector<uint32_t> got = fixture::QuadrantColours(image);
    for (size_t i = 0; i < 4; ++i) {
        if (expected[i] >> 24 == 0) EXPECT_EQ(got[i] >> 24, 0u) << "quadrant " << i << " should stay transparent";
        else EXPECT_TRUE(fixture::ColourNear(got[i], expected[i])) << "quadrant " << i << std::hex << ": got "
                                                                  << got[i] << ", expected " << expected[i];
    }
}

const std::vector<uint32_t> kPattern = {fixture::kTopLeft, fixture::kTopRight, fixture::kBottomLeft,
                                        fixture::kBottomRight};
const std::vector<uint32_t> kWithHole = {fixture::kTopLeft, fixture::kTopRight, fixture::kBottomLeft,
                                         fixture::kTransparent};
// The hole filled with white, as expected once the image has been through a format without alpha.
const std::vector<uint32_t> kOnWhite = {fixture::kTopLeft, fixture::kTopRight, fixture::kBottomLeft, fixture::kWhite};

// A WebP of the pattern with its transparent quadrant, written by libwebp directly.
bool WriteTransparentWebp(const std::wstring& path, UINT width, UINT height) {
    std::vector<uint32_t> argb(size_t(width) * height);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) argb[size_t(y) * width + x] = fixture::PatternColour(x, y, width, height, true);
    std::vector<uint8_t> file;
    // The 32-bit ARGB values lie in memory as B, G, R, A on little-endian Windows, hence
    // PixelOrder::Bgra with a stride of 4 bytes a pixel. A nonzero result is a failure.
    if (EncodeWebp(reinterpret_cast<const uint8_t*>(argb.data()), width, height, width * 4, PixelOrder::Bgra, true,
                   file) != 0)
        return false;
    return WriteFileBytes(path, std::string(file.begin(), file.end()));
}

class WebpActionsTest : public ImageActionTest {};

}  // namespace

TEST_F(WebpActionsTest, TransparentPngBecomesAWebpThatDebiansToolsReadWithItsHoleKept) {
    FakeTray tray;
    const std::wstring png = Path(L"a.png"), webp = Path(L"a.webp");
    ASSERT_TRUE(fixture::WriteTransparentPng(png, 64, 48));
    ExecuteConvert(L"webp", {png});
    ASSERT_TRUE(fixture::FinishJobs());

    const std::wstring log = LogText();
    // Including CRLF in the count requires exactly one whole success line naming the .webp output.
    EXPECT_EQ(Count(log, L"  Convert success -> " + webp + L"\r\n"), 1u) << NarrowPath(log);
    EXPECT_FALSE(FakeTray::Saw(L"Tidak Ada File Dibuat"));
    const std::string bytes = ReadFileBytes(webp);
    ASSERT_TRUE(IsWebpSignature(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    fixture::DecodedImage back;
    ASSERT_TRUE(OpenAsArgb(webp, back));
    EXPECT_EQ(back.width, 64u);
    EXPECT_EQ(back.height, 48u);
    ExpectQuadrants(back, kWithHole);

    // Once the in-process checks have passed, a host without the WebP tools only skips the rest.
    const auto info = RunOnHost(L"webpinfo", "webpinfo {}", {webp}, folder_->path());
    if (!info) GTEST_SKIP() << "webpinfo cannot be started from here (Debian package webp)";
    EXPECT_EQ(info->first, 0) << info->second;
    EXPECT_NE(info->second.find("No error detected."), std::string::npos) << info->second;
    const std::wstring pam = Path(L"a.pam");
    const auto decoded = RunOnHost(L"dwebp", "dwebp {} -pam -o {}", {webp, pam}, folder_->path());
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->first, 0) << decoded->second;
    Pam picture;
    ASSERT_TRUE(ReadPam(ReadFileBytes(pam), picture));
    EXPECT_EQ(picture.width, 64u);
    EXPECT_EQ(picture.height, 48u);
    size_t wrongAlpha = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            // The hole is the bottom-right quadrant: x from 32 and y from 24 in a 64x48 image.
            // There alpha must be 0 and everywhere else 255, with no blending at the edges.
            const bool hole = x >= picture.width / 2 && y >= picture.height / 2;
            wrongAlpha += picture.alphaAt(x, y) != (hole ? 0 : 255);
        }
    EXPECT_EQ(wrongAlpha, 0u);
}

TEST_F(WebpActionsTest, TwelveMegapixelJpegBecomesAWebpOfTheSameSize) {
    const std::wstring jpg = Path(L"photo.jpg"), webp = Path(L"photo.webp");
    // 4000 × 3000 is twelve million pixels.
    ASSERT_TRUE(fixture::WritePatternJpeg(jpg, 4000, 3000));
    ExecuteConvert(L"webp", {jpg});
    ASSERT_TRUE(fixture::FinishJobs());
    EXPECT_EQ(Count(LogText(), L"  Convert success -> " + webp + L"\r\n"), 1u);
    fixture::DecodedImage back;
    ASSERT_TRUE(OpenAsArgb(webp, back));
    EXPECT_EQ(back.width, 4000u);
    EXPECT_EQ(back.height, 3000u);
    ExpectQuadrants(back, kPattern);
}

TEST_F(WebpActionsTest, WebpInputIsCompressedConvertedAndPutIntoAPdf) {
    FakeTray tray;
    // Odd sizes, so the quadrant edges and the page size do not fall on round numbers.
    const UINT w = 333, h = 250;
    const std::wstring input = Path(L"b.webp");
    ASSERT_TRUE(WriteTransparentWebp(input, w, h));

    ExecuteCompress({input});
    ASSERT_TRUE(fixture::FinishJobs());
    fixture::DecodedImage compressed;
    ASSERT_TRUE(fixture::DecodeImage(Path(L"b-compressed.jpg"), compressed)) << NarrowPath(LogText());
    EXPECT_EQ(compressed.width, w);
    EXPECT_EQ(compressed.height, h);
    // JPEG keeps no alpha, so the hole is expected as white.
    ExpectQuadrants(compressed, kOnWhite);

    ExecuteConvert(L"png", {input});
    ASSERT_TRUE(fixture::FinishJobs());
    fixture::DecodedImage png;
    ASSERT_TRUE(fixture::DecodeImage(Path(L"b.png"), png));
    EXPECT_EQ(png.width, w);
    ExpectQuadrants(png, kWithHole);

    ExecutePdf({input});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring pdf = Path(L"b-merged.pdf");
    const std::string bytes = ReadFileBytes(pdf);
    // The page is 0.72 points a pixel: 333 × 0.72 = 239.76 and 250 × 0.72 = 180.
    EXPECT_NE(bytes.find("/MediaBox [0 0 239.76 180]"), std::string::npos);
    EXPECT_NE(bytes.find("/Width 333\n"), std::string::npos);
    EXPECT_EQ(Count(LogText(), L"Bitmap open failed"), 0u);
    const auto check = RunOnHost(L"qpdf", "qpdf --check {}", {pdf}, folder_->path());
    if (!check) GTEST_SKIP() << "qpdf cannot be started from here";
    EXPECT_EQ(check->first, 0) << check->second;
    EXPECT_NE(check->second.find("No syntax or stream encoding errors found"), std::string::npos) << check->second;
}

// The WIC decoder must give the same bytes as GDI+. Comparing BGRA bytes against ARGB integers
// with memcmp works because those integers lie in memory as B, G, R, A.
TEST_F(WebpActionsTest, WicDecodesPngAndTiffToTheSamePixelsAsGdiplus) {
    for (const wchar_t* mime : {L"image/png", L"image/tiff"}) {
        SCOPED_TRACE(NarrowPath(mime));
        // mime[6] is the first letter after "image/", which picks the extension.
        const std::wstring path = Path(std::wstring(L"wic.") + (mime[6] == L'p' ? L"png" : L"tif"));
        ASSERT_TRUE(fixture::WritePattern(path, mime, 61, 37, true));
        fixture::DecodedImage gdiplus;
        ASSERT_TRUE(fixture::DecodeImage(path, gdiplus));
        WicPicture wic;
        ASSERT_EQ(DecodeFileWithWic(path.c_str(), wic), S_OK);
        ASSERT_EQ(wic.width, gdiplus.width);
        ASSERT_EQ(wic.height, gdiplus.height);
        EXPECT_TRUE(wic.hasAlpha);
        ASSERT_EQ(wic.bgra.size(), gdiplus.argb.size() * 4);
        EXPECT_EQ(std::memcmp(wic.bgra.data(), gdiplus.argb.data(), wic.bgra.size()), 0);

        // And the bitmap made from WIC's rows hands back exactly those rows.
        GdipImageHolder bitmap;
        // A bitmap built from the WIC rows, saved as PNG and decoded again, must give back exactly
        // the GDI+ pixels.
        ASSERT_EQ(BitmapFromBgra(wic.bgra.data(), wic.width, wic.height, wic.hasAlpha, bitmap), Ok);
        const std::wstring copy = path + L".png";
        CLSID png;
        ASSERT_TRUE(fixture::EncoderFor(L"image/png", png));
        ASSERT_EQ(GdipSaveImageToFile(bitmap.get(), copy.c_str(), &png, nullptr), Ok);
        fixture::DecodedImage again;
        ASSERT_TRUE(fixture::DecodeImage(copy, again));
        EXPECT_EQ(again.argb, gdiplus.argb);
    }
}

TEST_F(WebpActionsTest, AFileNoDecoderReadsGivesOneOpenFailureAndNoOutput) {
    const struct {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {
        {L"photo.heic", "this is not an image, only text with an image name\r\n"},
        {L"broken.webp", std::string("RIFF\x40\0\0\0WEBPVP8 \x34\0\0\0", 20) + std::string(52, '\x5A')},
    };
    // Neither file can be decoded. Each is tried through WIC directly, then through conversion to
    // PNG and to WebP.
    for (const auto& c : cases) {
        SCOPED_TRACE(NarrowPath(c.name));
        const std::wstring input = Path(c.name);
        ASSERT_TRUE(WriteFileBytes(input, c.bytes));
        WicPicture wic;
        EXPECT_TRUE(FAILED(DecodeFileWithWic(input.c_str(), wic)));
        EXPECT_TRUE(wic.bgra.empty());
        for (const wchar_t* format : {L"png", L"webp"}) {
            // The log is deleted before each conversion so the counts cover that run alone.
            DeleteFileW(TempLogPath().c_str());
            ExecuteConvert(format, {input});
            ASSERT_TRUE(fixture::FinishJobs());
            const std::wstring log = LogText();
            // Each run must log exactly one failed bitmap open and one failed WIC fallback, and
            // must make no save attempt.
            EXPECT_EQ(Count(log, L"  Bitmap open failed for " + input + L", status="), 1u) << NarrowPath(log);
            EXPECT_EQ(Count(log, L"    WIC decode failed for " + input + L", hr=0x"), 1u) << NarrowPath(log);
            EXPECT_EQ(Count(log, L"Saving"), 0u);
        }
        const std::wstring stem = input.substr(0, input.rfind(L'.'));
        const bool webpInput = input.ends_with(L".webp");
        EXPECT_FALSE(FileExists(stem + L".png"));
        // The .webp input already holds the plain name, so a WebP output would be named with "-1";
        // that is the name checked as absent.
        EXPECT_FALSE(FileExists(stem + (webpInput ? L"-1.webp" : L".webp")));
    }
}
