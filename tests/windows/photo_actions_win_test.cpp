// Resize, rotate and strip run as the wheel runs them, on real files, judged with Debian's tools
// where Wine can start them; every output keeps its source's modified time, and Compress never
// writes a file larger than an upright JPEG it started from.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "image_fixtures_win.h"
#include "imaging/image_actions_win.h"
#include "imaging/photo_actions_win.h"
#include "pdf/pdf_actions_win.h"
#include "targets/targets_win.h"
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
    bool HostTools() { return RunOnHost(L"exiftool", "true", {}, folder_->path()).has_value(); }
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

TEST_F(PhotoActionTest, EachActionWritesWhatTheToolsExpectWithItsSourcesDate) {
    if (!HostTools()) GTEST_SKIP() << "the host's ImageMagick, jpegtran and exiftool cannot be started from here";
    const std::wstring photo = Path(L"photo.jpg"), small = Path(L"small.png"), turn = Path(L"turn.jpg"),
                       png = Path(L"flat.png"), phone = Path(L"phone.jpg"), web = Path(L"web.jpg");
    // A camera photo is smooth at the pixel level; raw plasma is noise that only measures the JPEG encoder.
    Host("convert -size 1600x1200 plasma:fractal -blur 0x1 -quality 92 {}", {photo});
    Host("convert -size 500x300 plasma:fractal {}", {small});
    Host("convert -size 320x240 plasma:fractal -sampling-factor 2x2 -quality 90 {}", {turn});
    Host("convert -size 64x48 gradient:red-blue -depth 8 {}", {png});
    Host("convert -size 640x480 plasma:fractal -quality 90 {} && exiftool -q -overwrite_original -n -Orientation=6 "
         "-GPSLatitude=6.2 -GPSLatitudeRef=S -SerialNumber=SN1 {}", {phone, phone});
    Host("convert -size 800x600 plasma:fractal -quality 50 {}", {web});
    int day = 1;
    for (const std::wstring& p : {photo, small, turn, png, phone, web}) Age(p, day++);

    struct Case {
        const char* name;
        std::wstring input;
        void (*run)();
        std::wstring output;
    } const cases[] = {
        {"resize", photo, [] { ExecuteResize(L"800"); }, Path(L"photo-800px.jpg")},
        {"resize of a smaller picture", small, [] { ExecuteResize(L"800"); }, Path(L"small-800px.png")},
        {"rotate a JPEG", turn, [] { ExecuteRotate(L"90"); }, Path(L"turn-rotated.jpg")},
        {"rotate a PNG", png, [] { ExecuteRotate(L"270"); }, Path(L"flat-rotated.png")},
        {"strip", phone, [] { ExecuteStrip(); }, Path(L"phone-stripped.jpg")},
        {"compress a web JPEG", web, [] { ExecuteCompress(); }, Path(L"web-compressed.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        targets = {c.input};
        c.run();
        ASSERT_TRUE(FileExists(c.output)) << NarrowPath(LogText());
        EXPECT_TRUE(SameTime(Modified(c.output), Modified(c.input))) << "the source's modified time";
    }

    // Against ImageMagick's Lanczos: 800 x 600 and at least 35 dB.
    EXPECT_EQ(Host("identify -format %wx%h {}", {Path(L"photo-800px.jpg")}), "800x600");
    Host("convert {} -filter Lanczos -resize 800x600 {}", {photo, Path(L"magick.png")});
    const std::string psnr = Host("(compare -metric PSNR {} {} null: 2>&1; true)", {Path(L"photo-800px.jpg"), Path(L"magick.png")});
    EXPECT_GE(std::atof(psnr.c_str()), 35.0) << psnr;
    EXPECT_EQ(ReadFileBytes(Path(L"small-800px.png")), ReadFileBytes(small)) << "a smaller picture is copied as it is";

    // The JPEG turn has exactly jpegtran's pixels; the PNG turn ImageMagick's.
    Host("jpegtran -rotate 90 -outfile {} {}", {Path(L"want.jpg"), turn});
    EXPECT_EQ(Host("(compare -metric AE {} {} null: 2>&1; true)", {Path(L"turn-rotated.jpg"), Path(L"want.jpg")}), "0");
    Host("convert {} -rotate 270 {}", {png, Path(L"want.png")});
    EXPECT_EQ(Host("(compare -metric AE {} {} null: 2>&1; true)", {Path(L"flat-rotated.png"), Path(L"want.png")}), "0");

    // No location or serial number left; the orientation stays.
    EXPECT_EQ(Host("exiftool -s3 -n -Orientation {}", {Path(L"phone-stripped.jpg")}), "6");
    EXPECT_EQ(Host("(exiftool -a -G1 -s {} | grep -c -e GPS -e Serial; true)", {Path(L"phone-stripped.jpg")}), "0");

    // Compress of a quality-50 JPEG writes nothing bigger than it, and says why.
    EXPECT_LE(ReadFileBytes(Path(L"web-compressed.jpg")).size(), ReadFileBytes(web).size());
    EXPECT_EQ(Count(LogText(), L"its own picture kept"), 1u) << NarrowPath(LogText());

    // A PDF of several images takes the newest of their times.
    targets = {photo, turn};
    ExecutePdf();
    EXPECT_TRUE(SameTime(Modified(Path(L"photo-merged.pdf")), Modified(turn))) << NarrowPath(LogText());
}

}  // namespace
