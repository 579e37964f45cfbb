// The split on PDFs laid out as other programs write them (object streams, pages in another
// order, encryption, lossless images), made here with libqpdf's writer, under names with
// characters outside any code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <string>
#include <vector>

#include "base/gdiplus_flat.h"
#include "base/job_win.h"
#include "base/win_handles.h"
#include "fake_tray_win.h"
#include "pdf/pdf_actions_win.h"
#include "image_fixtures_win.h"
#include "win_test_util.h"

namespace {

// One page's image: its stream as stored (`filter` empty: raw samples, which the writer compresses).
struct PageSpec {
    std::string data;
    int width = 0;
    int height = 0;
    std::string filter;      // "/DCTDecode" or empty
    std::string colorSpace;  // "/DeviceRGB", "/DeviceGray"
    int bits = 8;
};

// Builds a PDF in memory, one page per spec in the order given. Each page's MediaBox is the
// image's pixel size and its content draws the one image over it. `options` is called on the
// writer just before writing. With `reversed`, addPage's second argument is true, so each page
// goes to the front of the page tree and pages[0] ends up last.
std::string WritePdf(const std::vector<PageSpec>& pages, bool reversed, const std::function<void(QPDFWriter&)>& options) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper doc(pdf);
    for (const PageSpec& want : pages) {
        // The stream first holds the bytes as they are. For a filtered spec they are replaced
        // below together with /Filter, which declares them as already encoded rather than as
        // samples to compress.
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, want.data);
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(want.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(want.height));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(want.colorSpace));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(want.bits));
        if (!want.filter.empty()) {
            // The bytes are stored as encoded with this filter and no decode parameters, so a JPEG
            // page keeps the exact bytes the split is expected to hand back.
            image.replaceStreamData(want.data, QPDFObjectHandle::newName(want.filter), QPDFObjectHandle::newNull());
        }
        // Scales the unit square to the page's size at the origin and paints /Im0. For example, a
        // 40x30 page gives "q 40 0 0 30 0 0 cm /Im0 Do Q".
        const std::string drawing =
            "q " + std::to_string(want.width) + " 0 0 " + std::to_string(want.height) + " 0 0 cm /Im0 Do Q";
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, want.width, want.height)));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, drawing));
        // The page dictionary is made indirect before it joins the page tree; `reversed` true puts
        // it ahead of the pages added so far.
        doc.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), reversed);
    }
    QPDFWriter writer(pdf);
    // Output goes to memory; the bytes come back as a string that the caller saves under a wide
    // name of its choosing.
    writer.setOutputMemory();
    // Options such as object streams, linearization or encryption must be set before write(); an
    // empty function sets none.
    if (options) options(writer);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

// AES-256 (R6) encryption with owner password "owner", every allow flag set, full printing and
// encrypted metadata. An empty `user` gives a file that opens without asking; a non-empty one
// gives a file that needs that password.
void Encrypt(QPDFWriter& writer, const char* user) {
    writer.setR6EncryptionParameters(user, "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
}

// COM and GDI+ are started once for the whole suite, because the JPEG pages are encoded by GDI+.
// The static token carries the start to the matching shutdown.
class PdfSplitTest : public ImageActionTest {
protected:
    static void SetUpTestSuite() { StartComAndGdiplus(token_); }
    static void TearDownTestSuite() { StopComAndGdiplus(token_); }
    void TearDown() override {
        // Tests swap pageFileWriter to inject a failure, a pause or a race. Restoring
        // WriteStreamedFile here keeps a swapped writer out of the next test, even after an
        // assertion returned early.
        pageFileWriter = WriteStreamedFile;
        ImageActionTest::TearDown();
    }
    // The text must come right after "] " and be followed by CRLF. A longer line that merely
    // contains `line` therefore does not count.
    static bool Logged(const std::wstring& line) { return LogText().find(L"] " + line + L"\r\n") != std::wstring::npos; }

    // Three JPEG pages of different sizes, encoded by GDI+.
    std::vector<PageSpec> JpegPages() {
        std::vector<PageSpec> pages;
        const int sizes[][2] = {{40, 30}, {24, 36}, {50, 20}};
        for (int i = 0; i < 3; ++i) {
            // Each JPEG is written only to read its bytes back and is deleted at once, so the
            // folder holds just the PDFs and what the split writes.
            const std::wstring path = Path(L"src-" + std::to_wstring(i) + L".jpg");
            EXPECT_TRUE(fixture::WritePatternJpeg(path, sizes[i][0], sizes[i][1]));
            pages.push_back({ReadFileBytes(path), sizes[i][0], sizes[i][1], "/DCTDecode", "/DeviceRGB", 8});
            DeleteFileW(path.c_str());
        }
        return pages;
    }

    static inline ULONG_PTR token_ = 0;
};

// The same three JPEG pages are stored in four layouts. Every layout must give three .jpg files
// holding the original bytes in page-tree order, whatever the storage order or the file name.
TEST_F(PdfSplitTest, PagesComeOutInPageTreeOrderUnderAnyName) {
    const std::vector<PageSpec> pages = JpegPages();
    struct Case {
        const wchar_t* name;
        bool reversed;
        std::function<void(QPDFWriter&)> options;
    };
    const Case cases[] = {
        {L"plain", false, {}},
        // Object streams hide the page objects from a byte scan; the pages are stored last to first.
        {L"objstm-\u00e9t\u00e9-\u65e5\u672c-\U0001F600", true, [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); }},
        {L"linearized-\u0161\u0107", false, [](QPDFWriter& w) {
             w.setObjectStreamMode(qpdf_o_generate);
             w.setLinearization(true);
         }},
        {L"aes256-empty-password", true, [](QPDFWriter& w) { Encrypt(w, ""); }},
    };
    for (const Case& c : cases) {
        // gtest traces take narrow strings, so the wide case name goes through NarrowPath.
        SCOPED_TRACE(NarrowPath(c.name));
        const std::wstring pdf = Path(std::wstring(c.name) + L"-merged.pdf");
        // The PDF is named "<case>-merged.pdf". The split is expected to drop "-merged" and number
        // the pages from 01.
        ASSERT_TRUE(WriteFileBytes(pdf, WritePdf(pages, c.reversed, c.options)));
        const SplitTally tally = SplitPdfFiles({pdf});
        EXPECT_EQ(tally.pagesFound, 3u);
        EXPECT_EQ(tally.pagesWritten, 3u);
        // Every page found was written, so the closing is Finished.
        EXPECT_EQ(DecideSplitClosing(tally), SplitClosing::Finished);
        for (size_t i = 0; i < 3; ++i) {
            // For example, "plain-merged.pdf" page 2 is expected as "plain-page-02.jpg". Only one
            // digit follows "-0", which the three pages fit.
            const std::wstring out = Path(std::wstring(c.name) + L"-page-0" + std::to_wstring(i + 1) + L".jpg");
            // With reversed storage, the first page in the tree is the last spec added, so output
            // i holds pages[2 - i]; i = 0 expects pages[2].
            const PageSpec& expected = pages[c.reversed ? 2 - i : i];
            EXPECT_EQ(ReadFileBytes(out), expected.data) << i;
            EXPECT_TRUE(Logged(L"  ExecutePdfSplit: Created image " + out)) << i;
        }
    }
}

// A file that needs a password is counted as locked and skipped whole. Another file in the same
// batch is still split in full.
TEST_F(PdfSplitTest, APasswordStopsOnlyThatFile) {
    const std::vector<PageSpec> pages = JpegPages();
    const std::wstring locked = Path(L"locked.pdf");
    const std::wstring open = Path(L"open.pdf");
    ASSERT_TRUE(WriteFileBytes(locked, WritePdf(pages, false, [](QPDFWriter& w) { Encrypt(w, "secret"); })));
    ASSERT_TRUE(WriteFileBytes(open, WritePdf(pages, false, {})));

    const SplitTally alone = SplitPdfFiles({locked});
    EXPECT_EQ(alone.locked, 1u);
    EXPECT_EQ(alone.pagesFound, 0u);
    EXPECT_TRUE(Logged(L"  ExecutePdfSplit: " + locked + L" needs a password; skipped"));
    // Its own balloon has told the user; no second one about nothing written.
    EXPECT_EQ(DecideSplitClosing(alone), SplitClosing::None);
    // A locked file must not fall back to scanning its raw bytes for images.
    EXPECT_EQ(LogText().find(L"scanning its bytes"), std::wstring::npos);

    // The second run uses the same folder and both files; only the open one yields pages.
    const SplitTally both = SplitPdfFiles({locked, open});
    EXPECT_EQ(both.locked, 1u);
    EXPECT_EQ(both.pagesWritten, 3u);
    EXPECT_FALSE(FileExists(Path(L"locked-page-01.jpg")));
    EXPECT_EQ(ReadFileBytes(Path(L"open-page-03.jpg")), pages[2].data);
}

// Unfiltered pages have no file format of their own, so each must come out as a PNG holding
// exactly its samples. The JPEG pages around them keep .jpg and their bytes, and numbering follows
// the page tree across both kinds.
TEST_F(PdfSplitTest, LosslessPagesBecomePngsWithTheirExactPixels) {
    // 5x3 RGB and 4x2 gray samples, no two pixels alike, compressed by the writer.
    std::string rgb, gray;
    // Fifteen RGB triples: i = 1 gives (17, 242, 1) and i = 2 gives (34, 229, 4). Values above 127
    // are stored as negative chars and are read back through uint8_t.
    for (int i = 0; i < 15; ++i) rgb += {char(17 * i), char(255 - 13 * i), char(i * i)};
    // Eight gray levels, from 3 up to 220 in steps of 31.
    for (int i = 0; i < 8; ++i) gray += char(31 * i + 3);
    std::vector<PageSpec> pages = JpegPages();
    // The pages become JPEG, RGB, JPEG, JPEG, gray, so the PNGs are expected as pages 02 and 05.
    pages.insert(pages.begin() + 1, PageSpec{rgb, 5, 3, "", "/DeviceRGB", 8});
    pages.push_back(PageSpec{gray, 4, 2, "", "/DeviceGray", 8});
    const std::wstring pdf = Path(L"mixed.pdf");
    ASSERT_TRUE(WriteFileBytes(pdf, WritePdf(pages, false, [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); })));

    const SplitTally tally = SplitPdfFiles({pdf});
    EXPECT_EQ(tally.pagesWritten, 5u);
    EXPECT_EQ(ReadFileBytes(Path(L"mixed-page-01.jpg")), pages[0].data);
    EXPECT_EQ(ReadFileBytes(Path(L"mixed-page-03.jpg")), pages[2].data);
    // The lossless page gets .png, not .jpg, under its own page number.
    EXPECT_FALSE(FileExists(Path(L"mixed-page-02.jpg")));

    fixture::DecodedImage decoded;
    ASSERT_TRUE(fixture::DecodeImage(Path(L"mixed-page-02.png"), decoded));
    ASSERT_EQ(decoded.width, 5u);
    ASSERT_EQ(decoded.height, 3u);
    for (UINT y = 0; y < 3; ++y) {
        for (UINT x = 0; x < 5; ++x) {
            const size_t i = 3 * (y * 5 + x);
            // Decoded pixels are ARGB with full alpha. The first triple (0, 255, 0) gives
            // 0xFF00FF00.
            const uint32_t expected = 0xFF000000u | uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 |
                                      uint8_t(rgb[i + 2]);
            EXPECT_EQ(decoded.at(x, y), expected) << x << "," << y;
        }
    }
    ASSERT_TRUE(fixture::DecodeImage(Path(L"mixed-page-05.png"), decoded));
    ASSERT_EQ(decoded.width, 4u);
    for (UINT i = 0; i < 8; ++i) {
        const uint32_t v = uint8_t(gray[i]);
        // Gray comes back with equal R, G and B, read row by row. For example, i = 5 is pixel (1,
        // 1) with value 158, giving 0xFF9E9E9E.
        EXPECT_EQ(decoded.at(i % 4, i / 4), 0xFF000000u | v << 16 | v << 8 | v) << i;
    }
    EXPECT_TRUE(Logged(L"  ExecutePdfSplit: Created image " + Path(L"mixed-page-05.png")));
}

// Passes the first chunk on to the real sink and reports failure for every later chunk without
// calling the sink. `pieces` is local to each call, so it counts chunks within one page file.
DWORD FailAfterFirstPiece(std::wstring& path, const ImageProducer& produce, const NewFileOptions& options) {
    size_t pieces = 0;
    return WriteStreamedFile(
        path,
        [&](const ChunkSink& sink) {
            return produce([&](const uint8_t* data, size_t size) { return ++pieces < 2 && sink(data, size); });
        },
        options);
}

TEST_F(PdfSplitTest, AnImageCutShortLeavesNoFile) {
    // A PNG arrives in several pieces; the second one fails as a full disk would.
    std::string rgb(3 * 64 * 64, '\0');
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = char((i * 7919) >> 3);
    const std::wstring pdf = Path(L"cut.pdf");
    ASSERT_TRUE(WriteFileBytes(pdf, WritePdf({PageSpec{rgb, 64, 64, "", "/DeviceRGB", 8}}, false, {})));
    pageFileWriter = FailAfterFirstPiece;
    const SplitTally tally = SplitPdfFiles({pdf});
    EXPECT_EQ(tally.pagesFound, 1u);
    // The page is found but not counted as written. The closing then reports that nothing was
    // written instead of Finished.
    EXPECT_EQ(tally.pagesWritten, 0u);
    EXPECT_FALSE(FileExists(Path(L"cut-page-01.png")));
    EXPECT_TRUE(Logged(L"  ExecutePdfSplit: Write FAILED for " + Path(L"cut-page-01.png") + L", err=13"));
    EXPECT_EQ(DecideSplitClosing(tally), SplitClosing::NothingWritten);
}

// Holds the second page's writing at its first piece until the test has cancelled the job.
HANDLE secondPageBegun = nullptr, cancelDone = nullptr;
// Counts writer calls, one per page file. The test must reset it before each run.
int pagesBegun = 0;
// Only the first chunk of the second page blocks. It signals secondPageBegun, then waits up to 10
// s for cancelDone, so the test can cancel while that page's file is partly written. Every other
// chunk passes straight through.
DWORD PauseInTheSecondPage(std::wstring& path, const ImageProducer& produce, const NewFileOptions& options) {
    const bool second = ++pagesBegun == 2;
    bool first = true;
    return WriteStreamedFile(path, [&](const ChunkSink& sink) {
        return produce([&](const uint8_t* data, size_t size) {
            if (second && first) {
                SetEvent(secondPageBegun);
                // The timeout bounds the wait, so the job still ends if the test never signals.
                WaitForSingleObject(cancelDone, 10000);
            }
            first = false;
            return sink(data, size);
        });
    }, options);
}

// The split runs as a job off the test thread. Page 1 is finished and page 2 is paused mid-write
// when the test cancels and then releases the writer. Page 2's partial file must be removed, page
// 1 kept and page 3 never written.
TEST_F(PdfSplitTest, ACancelInsideAPageRemovesItAndKeepsThePagesDone) {
    FakeTray tray;
    std::string rgb(3 * 64 * 64, '\0');
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = char((i * 7919) >> 3);
    const PageSpec page{rgb, 64, 64, "", "/DeviceRGB", 8};
    const std::wstring pdf = Path(L"three.pdf");
    ASSERT_TRUE(WriteFileBytes(pdf, WritePdf({page, page, page}, false, {})));
    // Manual-reset and initially unset, so a signal stays set however late the other side waits
    // for it.
    ScopedHandle begun(CreateEventW(nullptr, TRUE, FALSE, nullptr)), done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    secondPageBegun = begun.get();
    cancelDone = done.get();
    pagesBegun = 0;
    pageFileWriter = PauseInTheSecondPage;
    ExecutePdfSplit({pdf}, {});
    ASSERT_EQ(WaitForSingleObject(begun.get(), 20000), WAIT_OBJECT_0);
    // The cancel comes before `done` is set: the paused writer resumes only once the job is
    // cancelled, which makes page 2 the page cut off.
    CancelRunningJob();
    SetEvent(done.get());
    ASSERT_TRUE(fixture::FinishJobs());

    fixture::DecodedImage first;
    EXPECT_TRUE(fixture::DecodeImage(Path(L"three-page-01.png"), first));
    EXPECT_FALSE(FileExists(Path(L"three-page-02.png"))) << "the page in writing is removed";
    EXPECT_FALSE(FileExists(Path(L"three-page-03.png")));
    EXPECT_TRUE(Logged(L"  ExecutePdfSplit: Cancelled while writing " + Path(L"three-page-02.png") +
                       L"; the page was not kept"));
    EXPECT_TRUE(FakeTray::Saw(L"PDF Split Dibatalkan"));
    EXPECT_TRUE(FakeTray::Saw(L"Dibatalkan. 1 file sudah dibuat dan tetap disimpan."));
}

}  // namespace

namespace {

// PDFs made by other programs on the build machine (tests/pdf_tools/split_corpus_wine.sh makes
// them, runs this case and judges its output with pdfimages): each one split by the program's
// own code, its page files left in the corpus folder's "out" for the judge. Without the folder,
// as in a plain run of the suite, there is nothing to split.
TEST_F(PdfSplitTest, CorpusFromOtherProgramsSplitsForTheJudge) {
    wchar_t corpus[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TARVIX_SPLIT_CORPUS", corpus, MAX_PATH) == 0) {
        GTEST_SKIP() << "TARVIX_SPLIT_CORPUS not set (tests/pdf_tools/split_corpus_wine.sh sets it)";
    }
    const std::wstring root = corpus;
    // cases.txt holds one case per line: a UTF-8 file name, a space, then a word. "password" marks
    // a file expected to be locked; any other word marks one expected to split fully.
    const std::string list = ReadFileBytes(root + L"\\cases.txt");
    ASSERT_FALSE(list.empty());
    const std::wstring out = root + L"\\out";
    CreateDirectoryW(out.c_str(), nullptr);
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = list.find('\n', start);
        const std::string line = list.substr(start, end - start);
        // A last line without a newline ends the loop, because npos moves start to the end of the
        // list.
        start = end == std::string::npos ? list.size() : end + 1;
        const size_t space = line.find(' ');
        // Lines without a space, such as an empty trailing line, are skipped.
        if (space == std::string::npos) continue;
        std::wstring name;
        ASSERT_TRUE(Utf8ToWide(line.substr(0, space), name));
        const bool locked = line.substr(space + 1) == "password";
        SCOPED_TRACE(line);
        // A name of the program's users: outside any code page.
        const std::wstring pdf = out + L"\\\u00e9t\u00e9-\u65e5\u672c-" + name;
        // The last argument makes the copy fail if the name already exists, so a copy left from an
        // earlier run stops the case.
        ASSERT_TRUE(CopyFileW((root + L"\\" + name).c_str(), pdf.c_str(), TRUE));
        const SplitTally tally = SplitPdfFiles({pdf});
        // The copy is deleted right after splitting, leaving only page files in "out".
        DeleteFileW(pdf.c_str());
        if (locked) {
            EXPECT_EQ(tally.locked, 1u);
            EXPECT_EQ(tally.pagesWritten, 0u);
        } else {
            EXPECT_EQ(tally.locked, 0u);
            EXPECT_GT(tally.pagesWritten, 0u);
            // An open file must have every page it found written, and at least one.
            EXPECT_EQ(tally.pagesWritten, tally.pagesFound);
        }
    }
}

}  // namespace

namespace {

// Takes the chosen name while the split writes the page, as another program might.
DWORD TakeNameFirst(std::wstring& path, const ImageProducer& produce, const NewFileOptions& options) {
    // `taken` is static across calls, so only the first page file finds its name occupied, created
    // just before the real writer runs.
    static int taken = 0;
    if (taken++ == 0) WriteFileBytes(path, "another program's file");
    return WriteStreamedFile(path, produce, options);
}

// The other file must be kept. The first page then goes to the same name with "-1" added, e.g.
// "race-page-01.jpg" becomes "race-page-01-1.jpg", and all three pages still count as written.
TEST_F(PdfSplitTest, ANameTakenMeanwhileMovesOnToTheNext) {
    const std::vector<PageSpec> pages = JpegPages();
    const std::wstring pdf = Path(L"race.pdf");
    ASSERT_TRUE(WriteFileBytes(pdf, WritePdf(pages, false, {})));
    pageFileWriter = TakeNameFirst;
    const SplitTally tally = SplitPdfFiles({pdf});
    EXPECT_EQ(tally.pagesWritten, 3u);
    EXPECT_EQ(ReadFileBytes(Path(L"race-page-01.jpg")), "another program's file");
    EXPECT_EQ(ReadFileBytes(Path(L"race-page-01-1.jpg")), pages[0].data);
    EXPECT_TRUE(Logged(L"  ExecutePdfSplit: Name taken meanwhile, writing to " + Path(L"race-page-01-1.jpg")));
}

}  // namespace
