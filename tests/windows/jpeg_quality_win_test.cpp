// JPEG through libjpeg-turbo in the actions: the quality asked for is the quality written (Wine's
// platform encoder ignores it), and a sideways camera photo becomes an upright PDF page with
// exactly the pixels of a lossless turn. Judged with Debian's tools where Wine can start them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "image_fixtures_win.h"
#include "imaging/image_actions_win.h"
#include "pdf/pdf_actions_win.h"
#include "win_test_util.h"

namespace {

// Uses ImageActionTest's folder, log and Path helpers unchanged.
class JpegQualityTest : public ImageActionTest {};

// A smooth picture with fine detail, so that the quality shows in the size and the error.
bool WritePhotoLikePng(const std::wstring& path, UINT width, UINT height) {
    // Fails when no PNG encoder is found.
    CLSID png;
    if (!fixture::EncoderFor(L"image/png", png)) return false;
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            // v stays between about 0.05 and 0.95, being 0.5 plus at most 0.25 plus at most 0.2,
            // so the clamp in c rarely bites.
            const double v = 0.5 + 0.25 * std::sin(x * 0.05) * std::cos(y * 0.07) + 0.2 * std::sin((x + 2 * y) * 0.13);
            const auto c = [](double d) { return uint32_t(std::lround(std::fmin(1.0, std::fmax(0.0, d)) * 255)); };
            // Packs an opaque pixel with red v, green 1-v and blue 0.3+0.4v; v=0.5 gives 128 in
            // all three, since lround(127.5) is 128.
            pixels[size_t(y) * width + x] = 0xFF000000u | c(v) << 16 | c(1.0 - v) << 8 | c(0.3 + 0.4 * v);
        }
    }
    GpBitmap* bitmap = nullptr;
    // The row stride is width*4 bytes, for four bytes per 32-bit pixel.
    if (GdipCreateBitmapFromScan0(INT(width), INT(height), INT(width * 4), PixelFormat32bppARGB,
                                  reinterpret_cast<BYTE*>(pixels.data()), &bitmap) != Ok)
        return false;
    GdipImageHolder image(bitmap);
    return GdipSaveImageToFile(image.get(), path.c_str(), &png, nullptr) == Ok;
}

// Compares only the low three bytes of each pixel (blue, green, red) and ignores alpha; b must
// have at least as many pixels as a. An mse of 65.025 gives 10*log10(65025/65.025) = 30 dB, the
// bar used below, and identical pictures give 99 rather than infinity.
double Psnr(const fixture::DecodedImage& a, const fixture::DecodedImage& b) {
    double sum = 0;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const double d = double((a.argb[i] >> shift) & 0xFF) - double((b.argb[i] >> shift) & 0xFF);
            sum += d * d;
        }
    }
    const double mse = sum / (a.argb.size() * 3.0);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(JpegQualityTest, CompressIsSmallerThanConvertAndStaysCloseToTheInput) {
    const std::wstring input = Path(L"photo.png");
    ASSERT_TRUE(WritePhotoLikePng(input, 640, 480));
    ExecuteCompress({input});
    ASSERT_TRUE(fixture::FinishJobs());
    ExecuteConvert(L"jpg", {input});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring at60 = Path(L"photo-compressed.jpg"), at85 = Path(L"photo.jpg");
    const size_t size60 = ReadFileBytes(at60).size(), size85 = ReadFileBytes(at85).size();
    ASSERT_GT(size60, 0u) << NarrowPath(LogText());
    ASSERT_GT(size85, 0u) << NarrowPath(LogText());
    EXPECT_LT(size60, size85);

    fixture::DecodedImage source, compressed, converted;
    ASSERT_TRUE(fixture::DecodeImage(input, source));
    ASSERT_TRUE(fixture::DecodeImage(at60, compressed));
    ASSERT_TRUE(fixture::DecodeImage(at85, converted));
    // Psnr indexes b by a's size, so the sizes must match first.
    ASSERT_EQ(compressed.argb.size(), source.argb.size());
    const double psnr60 = Psnr(source, compressed), psnr85 = Psnr(source, converted);
    EXPECT_GT(psnr60, 30.0);
    EXPECT_GT(psnr85, psnr60);

    // ImageMagick reads the quality back from the quantisation tables.
    const auto q60 = RunOnHost(L"identify", "identify -format %Q {}", {at60}, folder_->path());
    // A host without ImageMagick skips the check rather than failing it.
    if (!q60) GTEST_SKIP() << "identify cannot be started from here";
    EXPECT_EQ(q60->second, "60");
    const auto q85 = RunOnHost(L"identify", "identify -format %Q {}", {at85}, folder_->path());
    ASSERT_TRUE(q85.has_value());
    EXPECT_EQ(q85->second, "85");
}

TEST_F(JpegQualityTest, SidewaysPhotoBecomesAnUprightPageWithTheLosslessTurnsPixels) {
    const std::wstring stored = Path(L"stored.jpg"), sideways = Path(L"sideways.jpg");
    // Orientation 6 means the stored picture must be turned 90 degrees clockwise to show upright.
    ASSERT_TRUE(fixture::WritePatternJpeg(stored, 4032, 3024));
    ASSERT_TRUE(WriteFileBytes(sideways, fixture::WithExifOrientation(ReadFileBytes(stored), 6)));
    ExecutePdf({sideways});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring pdf = Path(L"sideways-merged.pdf");
    ASSERT_FALSE(ReadFileBytes(pdf).empty()) << NarrowPath(LogText());
    EXPECT_EQ(Count(LogText(), L"  ExecutePdf: JPEG turned upright without re-encoding (orientation 6)"), 1u);

    // The reference is made by a lossless 90-degree turn of the untagged file; -perfect would fail
    // rather than trim, but 4032 and 3024 are multiples of 16 (252 and 189 blocks).
    const auto turned = RunOnHost(L"jpegtran", "jpegtran -perfect -rotate 90 -outfile {} {}",
                                  {Path(L"reference.jpg"), stored}, folder_->path());
    if (!turned) GTEST_SKIP() << "jpegtran cannot be started from here";
    ASSERT_EQ(turned->first, 0) << turned->second;
    // -j writes the page's JPEG stream out unchanged, as page-000.jpg.
    const auto page = RunOnHost(L"pdfimages", "pdfimages -j {} {}", {pdf, Path(L"page")}, folder_->path());
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->first, 0) << page->second;
    // Pixel for pixel: no pixel differs, and the page is 3024 wide, 4032 high.
    const auto diff = RunOnHost(L"compare", "compare -metric AE {} {} null: 2>&1",
                                {Path(L"page-000.jpg"), Path(L"reference.jpg")}, folder_->path());
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(diff->second, "0");
    const auto size = RunOnHost(L"identify", "identify -format %wx%h {}", {Path(L"page-000.jpg")}, folder_->path());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->second, "3024x4032");
}

}  // namespace
