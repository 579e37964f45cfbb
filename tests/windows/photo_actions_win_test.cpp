// The photo actions as the wheel runs them, on real files, judged with Debian's tools where Wine
// can start them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "image_fixtures_win.h"
#include "imaging/photo_actions_win.h"
#include "pdf/pdf_actions_win.h"
#include "win_test_util.h"

namespace {

class PhotoActionTest : public ImageActionTest {
protected:
    // A tool's output, trimmed; fails the test where the tool ran and failed.
    std::string Host(const char* command, const std::vector<std::wstring>& paths) {
        const auto r = RunOnHost(L"compare", command, paths, folder_->path());
        if (!r) return "no host";
        EXPECT_EQ(r->first, 0) << command << ": " << r->second;
        std::string out = r->second;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    bool HostTools() { return RunOnHost(L"compare", "true", {}, folder_->path()).has_value(); }
};

FILETIME Modified(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// A day long past, distinct per file, so an output stamped with the time of the run cannot pass.
void Age(const std::wstring& path, int days) {
    SYSTEMTIME st = {2019, 5, 0, static_cast<WORD>(days), 10, 20, 30, 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

bool SameTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) == 0; }

// What the end-to-end run does not reach: a smaller picture copied as it is, a PNG turned on its
// pixels, and a PDF of several images stamped with the newest of their times.
TEST_F(PhotoActionTest, PassThroughPixelTurnAndThePdfsDate) {
    if (!HostTools()) GTEST_SKIP() << "the host's ImageMagick cannot be started from here";
    const std::wstring small = Path(L"small.png"), png = Path(L"flat.png"), turn = Path(L"turn.jpg");
    Host("convert -size 500x300 plasma:fractal {}", {small});
    Host("convert -size 64x48 gradient:red-blue -depth 8 {}", {png});
    Host("convert -size 320x240 plasma:fractal -quality 90 {}", {turn});
    int day = 1;
    for (const std::wstring& p : {small, png, turn}) Age(p, day++);

    ExecuteResize(L"800", {small});
    ASSERT_TRUE(fixture::FinishJobs());
    EXPECT_EQ(ReadFileBytes(Path(L"small-800px.png")), ReadFileBytes(small)) << NarrowPath(LogText());
    ExecuteRotate(L"270", {png});
    ASSERT_TRUE(fixture::FinishJobs());
    Host("convert {} -rotate 270 {}", {png, Path(L"want.png")});
    EXPECT_EQ(Host("(compare -metric AE {} {} null: 2>&1; true)", {Path(L"flat-rotated.png"), Path(L"want.png")}), "0");
    EXPECT_TRUE(SameTime(Modified(Path(L"flat-rotated.png")), Modified(png)));

    // Named after the first, stamped with the newest, which is the second.
    ExecutePdf({small, turn});
    ASSERT_TRUE(fixture::FinishJobs());
    EXPECT_TRUE(SameTime(Modified(Path(L"small-merged.pdf")), Modified(turn))) << NarrowPath(LogText());
}

// The strip on a PNG through the wheel's action: its chunks are walked, so the colour profile
// stays and the location goes; one with a CRC wrong is written afresh, as any other format.
TEST_F(PhotoActionTest, StripWalksAPngAndRewritesABrokenOne) {
    if (!HostTools()) GTEST_SKIP() << "the host's ImageMagick cannot be started from here";
    const std::wstring png = Path(L"located.png"), broken = Path(L"broken.png");
    Host("convert -size 64x48 plasma:fractal -profile /usr/share/color/icc/ghostscript/a98.icc {}", {png});
    Host("exiftool -q -overwrite_original -GPSLatitude=6.2 -EXIF:Orientation=1 {}", {png});
    std::string bytes = ReadFileBytes(png);
    ASSERT_GT(bytes.size(), 50u);
    // The chunk after IHDR (iCCP) with its CRC changed: libpng only warns about such an ancillary one.
    const size_t length = size_t(uint8_t(bytes[35])) << 8 | uint8_t(bytes[36]);
    ASSERT_LT(33 + 8 + length + 4, bytes.size());
    bytes[33 + 8 + length] ^= 1;
    ASSERT_TRUE(WriteFileBytes(broken, bytes));

    ExecuteStrip({png, broken});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring out = Path(L"located-stripped.png");
    EXPECT_EQ(Host("exiftool -b -ICC_Profile {} | sha256sum", {out}), Host("exiftool -b -ICC_Profile {} | sha256sum", {png}));
    EXPECT_EQ(Host("exiftool -s3 -GPSLatitude {}", {out}), "");
    const std::wstring log = LogText();
    EXPECT_EQ(Count(log, L"colour profile and pixels kept"), 1u) << NarrowPath(log);
    EXPECT_EQ(Count(log, L"broken.png is no whole PNG: its pixels are written afresh"), 1u) << NarrowPath(log);
    EXPECT_TRUE(FileExists(Path(L"broken-stripped.png")));
}

}  // namespace
