// Image to PDF keeps an upright JPEG's own bytes: the page is the file less its metadata, with no
// second compression, and the split gives exactly those bytes back. Judged by poppler's pdfimages
// where Wine can start it, and by our own split.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "fake_tray_win.h"
#include "image_fixtures_win.h"
#include "pdf/pdf_actions_win.h"
#include "win_test_util.h"

namespace {

// A segment with the given marker and body.
std::string Segment(unsigned char marker, const std::string& body) {
    const size_t length = body.size() + 2;
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + body;
}

// What a camera and an editor put in front of the picture: EXIF with orientation 1, XMP with the
// author, a comment with the place.
std::string Tagged(const std::string& jpeg) {
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta>Creator Someone</x:xmpmeta>";
    return jpeg.substr(0, 2) + fixture::ExifOrientationSegment(1) + Segment(0xE1, xmp) +
           Segment(0xFE, "GPS 48.8584 N 2.2945 E") + jpeg.substr(2);
}

class PdfPassThroughTest : public ImageActionTest {};

TEST_F(PdfPassThroughTest, UprightJpegsGoInAsTheyAreAndComeBackOutByteForByte) {
    ASSERT_TRUE(fixture::WritePatternJpeg(Path(L"plain.jpg"), 90, 70));
    const std::string plain = ReadFileBytes(Path(L"plain.jpg"));
    ASSERT_GT(plain.size(), 100u);
    ASSERT_TRUE(WriteFileBytes(Path(L"tagged.jpg"), Tagged(plain)));
    ASSERT_TRUE(fixture::WriteOrientedJpeg(Path(L"turned.jpg"), 6, 90, 70));
    ASSERT_TRUE(fixture::WriteTransparentPng(Path(L"clear.png")));

    // name, the bytes its page must hold exactly (empty: encoded anew, so not the file's)
    struct Case {
        const wchar_t* name;
        std::string pageBytes;
    };
    const Case cases[] = {
        {L"plain.jpg", plain},
        {L"tagged.jpg", plain},  // the same picture: only the metadata went
        {L"turned.jpg", ""},
        {L"clear.png", ""},
    };
    std::vector<std::wstring> images;
    for (const Case& c : cases) images.push_back(Path(c.name));
    ExecutePdf(images);
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring pdfPath = Path(L"plain-merged.pdf");
    const std::string pdf = ReadFileBytes(pdfPath);
    ASSERT_FALSE(pdf.empty()) << NarrowPath(LogText());
    for (const char* secret : {"Someone", "GPS 48", "Exif"}) EXPECT_EQ(pdf.find(secret), std::string::npos) << secret;
    EXPECT_EQ(Count(LogText(), L"  ExecutePdf: JPEG kept as it is, "), 2u);

    ExecutePdfSplit({}, {pdfPath});
    ASSERT_TRUE(fixture::FinishJobs());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(NarrowPath(cases[i].name));
        const std::wstring page = Path(L"plain-page-0" + std::to_wstring(i + 1) + L".jpg");
        const std::string bytes = ReadFileBytes(page);
        ASSERT_FALSE(bytes.empty()) << NarrowPath(page);
        if (!cases[i].pageBytes.empty()) {
            EXPECT_EQ(bytes, cases[i].pageBytes);
        } else {
            EXPECT_NE(bytes, ReadFileBytes(Path(cases[i].name)));
        }
    }

    // An independent reader finds the same bytes in the PDF.
    const auto listed = RunOnHost(L"pdfimages", "cd {} && pdfimages -j {} host", {folder_->path(), pdfPath},
                                  folder_->path());
    if (!listed) GTEST_SKIP() << "pdfimages cannot be started from here";
    ASSERT_EQ(listed->first, 0) << listed->second;
    EXPECT_EQ(ReadFileBytes(Path(L"host-000.jpg")), plain);
    EXPECT_EQ(ReadFileBytes(Path(L"host-001.jpg")), plain);
}

}  // namespace
