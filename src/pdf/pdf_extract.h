// The page images of a PDF read as a PDF: pages in page-tree order as the newest cross-reference
// describes them, each page's images in drawing order (form XObjects included). JPEG images are
// copied byte for byte; images in lossless filters are written as PNG with the same pixels.
// Streams are piped one at a time from the input into the output, never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/chunk_sink.h"

enum class ExtractedKind { Jpeg, Png };

// One image about to be written.
struct PdfPageImage {
    size_t pdfPage = 0;  // 1-based page of the PDF that draws it
    size_t number = 0;   // 1-based running number over the whole PDF: names the file
    ExtractedKind kind = ExtractedKind::Jpeg;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Fills one output through the sink it is given; true when the whole image went out.
using ImageProducer = ChunkProducer;

// Called for every image in order: creates the output, runs `produce` into it and keeps the
// output only when both succeeded. Returns whether the image was written whole.
using ImageFileMaker = std::function<bool(const PdfPageImage& image, const ImageProducer& produce)>;

// An image that is drawn but not written: why, in words of the PDF (filter, colour space).
struct SkippedImage {
    size_t pdfPage = 0;
    std::string filter;      // "/JPXDecode", "[/FlateDecode /DCTDecode]", "none"
    std::string colorSpace;  // "/DeviceCMYK", "[/Indexed /DeviceRGB 255 ...]" (shortened)
    std::string reason;
};

struct PdfExtractHooks {
    ImageFileMaker makeFile;
    std::function<void(const SkippedImage&)> onSkipped;      // may be empty
    std::function<void(const std::string&)> onProblem;      // a page or stream that failed; may be empty
};

enum class PdfOpenStatus {
    Opened,         // read as a PDF (perhaps repaired, perhaps decrypted with the empty password)
    NeedsPassword,  // encrypted with a user password that is not empty
    NotReadable,    // not a PDF the library can open at all
};

struct PdfExtractReport {
    PdfOpenStatus status = PdfOpenStatus::NotReadable;
    std::string openError;  // the library's reason when not opened
    size_t pages = 0;
    size_t imagesFound = 0;    // images handed to makeFile
    size_t imagesWritten = 0;  // for which makeFile said true
    size_t imagesSkipped = 0;
};

// Reads the PDF from an open file (positioned anywhere; not closed). `description` names it in
// the library's messages.
PdfExtractReport ExtractPdfImages(std::FILE* file, const std::string& description, const PdfExtractHooks& hooks);

// The same over bytes in memory (the fuzz target and tests).
PdfExtractReport ExtractPdfImagesFromMemory(const uint8_t* data, size_t size, const PdfExtractHooks& hooks);
