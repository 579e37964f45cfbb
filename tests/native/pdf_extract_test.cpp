// The split's PDF reading, judged on PDFs made by other programs on this machine against
// pdfimages: the same images in the same order, JPEG bytes equal, PNG pixels equal.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "pdf/pdf_extract.h"
#include "pdf/png_stream.h"
#include "pdf_test_support.h"

namespace {

using pdftest::Quote;
using pdftest::RunCommand;
using pdftest::TempDir;
namespace fs = std::filesystem;

// Writes each image to `folder`/NN.jpg|png, removing a file that was not produced whole.
struct FolderMaker {
    // Must already exist: fopen does not create folders, so each test calls create_directories
    // first.
    fs::path folder;
    // Only files produced whole and closed successfully, in call order; tests pair it index by
    // index with pdfimages' rows.
    std::vector<fs::path> written;
    // Every image the extractor offered, including those whose file then failed, so page and
    // numbering can be checked apart from output.
    std::vector<PdfPageImage> seen;

    // The returned lambda captures this, so the FolderMaker must outlive the extraction. Files are
    // named by image.number in at least two digits: image 3 as a JPEG becomes "03.jpg".
    ImageFileMaker Maker() {
        return [this](const PdfPageImage& image, const ImageProducer& produce) {
            seen.push_back(image);
            char name[32];
            std::snprintf(name, sizeof(name), "%02zu.%s", image.number, image.kind == ExtractedKind::Jpeg ? "jpg" : "png");
            const fs::path path = folder / name;
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) return false;
            const bool ok = produce([file](const uint8_t* data, size_t size) {
                return std::fwrite(data, 1, size, file) == size;
            });
            // fclose is checked too because buffered data can fail to reach the disk only when
            // closing. On either failure the partial file is removed and false is returned, so it
            // never enters written.
            const bool closed = std::fclose(file) == 0;
            if (!ok || !closed) {
                fs::remove(path);
                return false;
            }
            written.push_back(path);
            return true;
        };
    }
};

// Opens the PDF, wires the maker and an optional skipped list into the hooks, and runs
// ExtractPdfImages on the open FILE, closing it afterwards. If the file cannot be opened, a test
// failure is recorded and a default report returned.
PdfExtractReport ExtractFile(const fs::path& pdf, FolderMaker& maker, std::vector<SkippedImage>* skipped = nullptr) {
    PdfExtractHooks hooks;
    hooks.makeFile = maker.Maker();
    // With a null list, skipped images are ignored.
    hooks.onSkipped = [skipped](const SkippedImage& s) {
        if (skipped) skipped->push_back(s);
    };
    std::FILE* file = std::fopen(pdf.c_str(), "rb");
    EXPECT_NE(file, nullptr) << pdf;
    if (file == nullptr) return {};
    const PdfExtractReport report = ExtractPdfImages(file, pdf.string(), hooks);
    std::fclose(file);
    return report;
}

// One row of `pdfimages -list`: what poppler sees drawn, in drawing order.
struct ListedImage {
    // pdfimages' running image number, used later to find its dumped file.
    int num = 0;
    std::string type, color, enc;
};

std::vector<ListedImage> ListImages(const fs::path& pdf) {
    const auto listed = RunCommand("pdfimages -list " + Quote(pdf));
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    std::vector<ListedImage> rows;
    std::istringstream lines(listed.output);
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i < 2) continue;  // header and rule
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc;
        // Lines with fewer than nine fields are dropped.
        if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc)) continue;
        if (num.find_first_not_of("0123456789") != std::string::npos) continue;  // a warning among the rows
        rows.push_back({std::stoi(num), type, color, enc});
    }
    return rows;
}

// The images the split must write: pictures (no masks) in JPEG or in a lossless filter over gray,
// RGB or an index into those.
bool Expected(const ListedImage& row) {
    if (row.type != "image") return false;
    if (row.enc == "jpeg") return true;
    return row.enc == "image" && (row.color == "gray" || row.color == "rgb" || row.color == "index");
}

class SplitCorpus : public ::testing::Test {
protected:
    // Builds the corpus once for all tests in the suite with the Python script, then reads
    // cases.txt as name and kind pairs. If the script fails, cases_ stays empty and the count
    // check in the first test fails.
    static void SetUpTestSuite() {
        dir_ = new TempDir("split-corpus");
        const auto made = RunCommand("/usr/bin/python3 " + Quote(fs::path(TARVIX_SOURCE_DIR) / "tests/pdf_tools/make_split_corpus.py") +
                                     " " + Quote(dir_->Path()));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::ifstream list(dir_->Path() / "cases.txt");
        std::string name, kind;
        while (list >> name >> kind) cases_.emplace_back(name, kind);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static std::vector<std::pair<std::string, std::string>> cases_;
};
TempDir* SplitCorpus::dir_ = nullptr;
std::vector<std::pair<std::string, std::string>> SplitCorpus::cases_;

TEST_F(SplitCorpus, EveryPdfGivesWhatPdfimagesGivesInOrder) {
    // Guards against a script that ran but listed fewer PDFs than the corpus holds.
    ASSERT_GE(cases_.size(), 13u);
    for (const auto& [name, kind] : cases_) {
        SCOPED_TRACE(name);
        const fs::path pdf = dir_->Path() / name;
        const fs::path ours = dir_->Path() / ("ours-" + name);
        const fs::path theirs = dir_->Path() / ("theirs-" + name);
        fs::create_directories(ours);
        fs::create_directories(theirs);
        FolderMaker maker{ours};
        std::vector<SkippedImage> skipped;
        const PdfExtractReport report = ExtractFile(pdf, maker, &skipped);
        // A password-protected PDF must be reported as such, with no image offered at all.
        if (kind == "password") {
            EXPECT_EQ(report.status, PdfOpenStatus::NeedsPassword);
            EXPECT_TRUE(maker.seen.empty());
            continue;
        }
        ASSERT_EQ(report.status, PdfOpenStatus::Opened) << report.openError;

        const std::vector<ListedImage> rows = ListImages(pdf);
        // -j dumps JPEG streams as .jpg, -png writes the rest as PNG, and each file is named "i-"
        // plus a three-digit number.
        const auto dumped = RunCommand("pdfimages -j -png " + Quote(pdf) + " " + Quote(theirs / "i"));
        ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
        std::vector<ListedImage> expected;
        // Counts every picture row; those not expected must reach onSkipped, so the skipped count
        // is the difference.
        size_t drawnPictures = 0;
        for (const ListedImage& row : rows) {
            if (row.type == "image") ++drawnPictures;
            if (Expected(row)) expected.push_back(row);
        }
        ASSERT_FALSE(expected.empty());
        // Fatal, because written is indexed below by each expected row's position.
        ASSERT_EQ(maker.written.size(), expected.size());
        EXPECT_EQ(report.imagesWritten, expected.size());
        EXPECT_EQ(skipped.size(), drawnPictures - expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("image " + std::to_string(i + 1));
            char stem[32];
            // Row number 7 gives "i-007", the name pdfimages gave that image.
            std::snprintf(stem, sizeof(stem), "i-%03d", expected[i].num);
            const bool jpeg = expected[i].enc == "jpeg";
            ASSERT_EQ(maker.written[i].extension(), jpeg ? ".jpg" : ".png");
            const fs::path reference = theirs / (std::string(stem) + (jpeg ? ".jpg" : ".png"));
            ASSERT_TRUE(fs::exists(reference)) << reference;
            if (jpeg) {
                // Compared byte for byte: both sides must copy the JPEG stream unchanged.
                EXPECT_EQ(pdftest::ReadFileBytes(maker.written[i]), pdftest::ReadFileBytes(reference));
            } else {
                // Pixel for pixel, whatever the two PNGs' depths and colour types.
                auto compared = RunCommand("compare -metric AE " + Quote(maker.written[i]) + " " + Quote(reference) +
                                           " null:");
                // compare's AE metric prints how many pixels differ, so "0" means identical. Only
                // when that fails and the reference is 16 bits per sample is the high-byte
                // fallback tried.
                if (compared.output != "0" && RunCommand("identify -format %z " + Quote(reference)).output == "16") {
                    // pdfimages keeps only the high byte of 16-bit samples (0x22CD comes out 0x2222);
                    // the exact samples are checked against png_pages.pdf's source below.
                    const std::string a = RunCommand("convert " + Quote(maker.written[i]) + " -depth 16 -endian MSB rgb:-").output;
                    const std::string b = RunCommand("convert " + Quote(reference) + " -depth 16 -endian MSB rgb:-").output;
                    // Empty or different-sized dumps stay unequal.
                    bool highBytesEqual = a.size() == b.size() && !a.empty();
                    // Samples are dumped most significant byte first, so stepping by two visits
                    // each sample's high byte.
                    for (size_t k = 0; highBytesEqual && k < a.size(); k += 2) highBytesEqual = a[k] == b[k];
                    if (highBytesEqual) compared.output = "0";
                }
                EXPECT_EQ(compared.output, "0") << compared.output;
                const auto sizes = RunCommand("identify -format '%w %h ' " + Quote(maker.written[i]) + " " +
                                              Quote(reference));
                std::istringstream wh(sizes.output);
                // w2 and h2 start at -1 so a missing second size fails the equality checks.
                int w1 = 0, h1 = 0, w2 = -1, h2 = -1;
                wh >> w1 >> h1 >> w2 >> h2;
                EXPECT_EQ(w1, w2);
                EXPECT_EQ(h1, h2);
            }
        }
    }
}

// The written files are matched to sources by position, so the extractor's order must follow the
// sources' order. The first source is a JPEG and must come out byte for byte; the rest are
// compared pixel for pixel.
TEST_F(SplitCorpus, LosslessPagesHoldTheirSourcePixelsExactly) {
    FolderMaker maker{dir_->Path() / "exact-png_pages"};
    fs::create_directories(maker.folder);
    ExtractFile(dir_->Path() / "png_pages.pdf", maker);
    const char* sources[] = {"gray.jpg", "rgb.png", "gray8.png", "mono.png", "palette.png", "rgb16.png"};
    ASSERT_EQ(maker.written.size(), std::size(sources));
    EXPECT_EQ(pdftest::ReadFileBytes(maker.written[0]), pdftest::ReadFileBytes(dir_->Path() / "src" / sources[0]));
    for (size_t i = 1; i < std::size(sources); ++i) {
        const auto compared = RunCommand("compare -metric AE " + Quote(maker.written[i]) + " " +
                                         Quote(dir_->Path() / "src" / sources[i]) + " null:");
        EXPECT_EQ(compared.output, "0") << sources[i];
    }
}

// The same image drawn more than once is offered each time. number runs 1 to 5 across both pages
// instead of restarting on page 2.
TEST_F(SplitCorpus, ImagesCarryTheirPageAndARunningNumber) {
    FolderMaker maker{dir_->Path() / "pages-drawn_twice"};
    fs::create_directories(maker.folder);
    ExtractFile(dir_->Path() / "drawn_twice.pdf", maker);
    // Page 1: the image twice and one through a form; page 2: the same image again and a JPEG under Flate.
    const std::vector<size_t> pages = {1, 1, 1, 2, 2};
    ASSERT_EQ(maker.seen.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(maker.seen[i].pdfPage, pages[i]);
        EXPECT_EQ(maker.seen[i].number, i + 1);
    }
    // The third image is the one drawn through a form.
    EXPECT_EQ(maker.seen[2].width, 48u);
    EXPECT_EQ(maker.seen[2].height, 72u);
}

// Nothing is written to disk: the sink only counts bytes. For image 2 the sink refuses, so produce
// returns false, and the test checks that the other five are still offered. imagesWritten counts
// only calls that returned true; the fed check keeps an image that produced no bytes from
// counting.
TEST_F(SplitCorpus, AFailedOutputIsReportedAndTheNextImageStillGoes) {
    std::vector<std::pair<size_t, bool>> calls;
    PdfExtractHooks hooks;
    hooks.makeFile = [&](const PdfPageImage& image, const ImageProducer& produce) {
        size_t fed = 0;
        // The second image's output refuses its first piece.
        const bool ok = produce([&](const uint8_t*, size_t size) {
            fed += size;
            return image.number != 2;
        });
        calls.emplace_back(image.number, ok);
        return ok && fed > 0;
    };
    const fs::path pdf = dir_->Path() / "png_pages.pdf";
    std::FILE* file = std::fopen(pdf.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const PdfExtractReport report = ExtractPdfImages(file, pdf.string(), hooks);
    std::fclose(file);
    ASSERT_EQ(calls.size(), 6u);
    for (const auto& [number, ok] : calls) EXPECT_EQ(ok, number != 2) << number;
    EXPECT_EQ(report.imagesFound, 6u);
    EXPECT_EQ(report.imagesWritten, 5u);
}

// The extractor must report NotReadable with a message and never call makeFile. The lambda returns
// true on any call, so only the count matters.
TEST(PdfExtract, WhatTheLibraryCannotOpenIsLeftToTheByteScan) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "hello, this is no PDF at all"},
        {"header only", "%PDF-1.4\n%%EOF\n"},
        {"stream without objects", "%PDF-1.4\nstream\n\xFF\xD8\xFF\xE0 abc\nendstream\n"},
    };
    for (const Case& c : cases) {
        size_t calls = 0;
        PdfExtractHooks hooks;
        // Any call at all is a failure, seen through calls.
        hooks.makeFile = [&](const PdfPageImage&, const ImageProducer&) { return ++calls > 0; };
        const PdfExtractReport report =
            ExtractPdfImagesFromMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), hooks);
        EXPECT_EQ(report.status, PdfOpenStatus::NotReadable) << c.name;
        EXPECT_FALSE(report.openError.empty()) << c.name;
        EXPECT_EQ(calls, 0u) << c.name;
    }
}

// Row bytes round up to whole bytes. 9 pixels at 1 bit give 2 bytes, 5 RGB pixels at 16 bits give
// 5 × 3 × 2 = 30, and 7 palette pixels at 4 bits give 28 bits, so 4 bytes. Each refused layout
// reports 0 row bytes: RGB at 4 bits, palette at 16 bits or without colours, zero width, a huge
// height, or a 3-bit depth.
TEST(PngStream, LayoutsPngCannotHoldAreRefused) {
    struct Case {
        PngLayout layout;
        bool valid;
        uint64_t rowBytes;
    };
    const std::vector<uint8_t> twoColours = {0, 0, 0, 255, 255, 255};
    const Case cases[] = {
        {{9, 1, 1, PngColorType::Gray, {}}, true, 2},
        {{3, 1, 16, PngColorType::Gray, {}}, true, 6},
        {{5, 2, 16, PngColorType::Rgb, {}}, true, 30},
        {{7, 1, 4, PngColorType::Palette, twoColours}, true, 4},
        {{5, 2, 4, PngColorType::Rgb, {}}, false, 0},
        {{5, 2, 16, PngColorType::Palette, twoColours}, false, 0},
        {{5, 2, 8, PngColorType::Palette, {}}, false, 0},
        {{5, 2, 8, PngColorType::Gray, {}}, true, 5},
        {{0, 2, 8, PngColorType::Gray, {}}, false, 0},
        {{5, 0x80000000u, 8, PngColorType::Gray, {}}, false, 0},
        {{5, 2, 3, PngColorType::Gray, {}}, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PngLayoutValid(c.layout), c.valid) << c.layout.width << "x" << int(c.layout.bitDepth);
        EXPECT_EQ(PngRowBytes(c.layout), c.rowBytes) << c.layout.width << "x" << int(c.layout.bitDepth);
    }
}

TEST(PngStream, RowsArriveInAnyPiecesAndMissingRowsFail) {
    TempDir dir("png-stream");
    // 3x2 RGB at 16 bits: samples chosen so that a byte-order slip changes the colour.
    const std::vector<uint8_t> pixels = {
        0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF,  0x00, 0x01, 0x80, 0x00, 0x00, 0x02,  0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  0x76, 0x54, 0x32, 0x10, 0xFE, 0xDC,
    };
    const PngLayout layout{3, 2, 16, PngColorType::Rgb, {}};
    // A row is 18 bytes, so pieces of 1, 5 and 13 split samples and straddle rows; the last case
    // sends everything at once.
    for (size_t piece : {size_t{1}, size_t{5}, size_t{13}, pixels.size()}) {
        std::vector<uint8_t> png;
        PngStreamWriter writer(layout, [&](const uint8_t* d, size_t n) {
            png.insert(png.end(), d, d + n);
            return true;
        });
        for (size_t at = 0; at < pixels.size(); at += piece) {
            ASSERT_TRUE(writer.Add(pixels.data() + at, std::min(piece, pixels.size() - at)));
        }
        ASSERT_TRUE(writer.Finish());
        const fs::path path = dir.Path() / ("p" + std::to_string(piece) + ".png");
        ASSERT_TRUE(pdftest::WriteFileBytes(path, png));
        // ImageMagick's reading of the second row's third pixel, in 16-bit values.
        const auto pixel = RunCommand("convert " + Quote(path) + " -format "
                                      "'%[fx:round(65535*p{2,1}.r)],%[fx:round(65535*p{2,1}.g)],%[fx:round(65535*p{2,1}.b)]' info:");
        // That pixel's bytes are 0x76 0x54, 0x32 0x10 and 0xFE 0xDC. Read high byte first as PNG
        // stores them, they give 0x7654 = 30292, 0x3210 = 12816 and 0xFEDC = 65244.
        EXPECT_EQ(pixel.output, "30292,12816,65244") << piece;
    }

    std::vector<uint8_t> sink;
    PngStreamWriter shortOne(layout, [&](const uint8_t* d, size_t n) {
        sink.insert(sink.end(), d, d + n);
        return true;
    });
    // One byte short: Add accepts the partial row, but Finish must fail because the last row is
    // incomplete.
    ASSERT_TRUE(shortOne.Add(pixels.data(), pixels.size() - 1));
    EXPECT_FALSE(shortOne.Finish());
}

}  // namespace
