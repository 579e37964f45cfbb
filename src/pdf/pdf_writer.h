#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// One accepted image, ready to become one page.
struct PageImage {
    uint32_t width = 0;       // pixel width of the upright image
    uint32_t height = 0;      // pixel height of the upright image
    double pageWidth = 1.0;   // points: max(1.0, width * 0.72)
    double pageHeight = 1.0;  // points: max(1.0, height * 0.72)
    std::vector<uint8_t> jpeg;
};

// One pixel is 0.72 point whatever resolution the image records; a page edge is never under 1 point.
double PointsFromPixels(uint32_t pixels);

// Fills pageWidth and pageHeight from width and height.
void SetPageSize(PageImage& page);

// Hands one run of bytes to the file in a single call. Returns true only when all `size` bytes
// were written.
using ByteSink = std::function<bool(const void* data, uint32_t size)>;

// Why a page cannot go into the PDF. The writer states /BitsPerComponent 8 and a colour space
// taken from the JPEG's frame header, so it only takes what those words describe truthfully.
enum class PageRefusal : uint8_t {
    None,
    ZeroSize,               // width or height is 0
    NoFrameHeader,          // the JPEG's frame header cannot be read
    UnsupportedCoding,      // lossless, hierarchical or arithmetic-coded: not for DCTDecode
    UnsupportedPrecision,   // not 8 bits per sample
    UnsupportedComponents,  // not 1 (gray), 3 (RGB) or 4 (CMYK) components
    SizeMismatch,           // width or height differs from the frame header's
    PageSizeOutOfRange,     // pageWidth or pageHeight is not a number from 1 up to the plain-notation limit
    JpegTooLarge,           // the JPEG does not fit one write with a 32-bit length
};

// A few English words for the log line of a refused page.
const char* PageRefusalText(PageRefusal refusal);

// Checks one page the way WriteImagePdf does, so that a caller can skip and log a bad page instead
// of losing the whole file.
PageRefusal CheckPageImage(const PageImage& page);

// The outcome of WriteImagePdf. When `complete` is false the output is unusable: the caller must
// discard the file and report the failure.
struct [[nodiscard]] PdfWriteResult {
    uint64_t bytesWritten = 0;               // the byte counter: grows only by writes that succeeded in full
    bool complete = false;                   // every write succeeded in full
    PageRefusal refusal = PageRefusal::None; // why page `refusedPage` was refused; nothing was written then
    size_t refusedPage = 0;                  // index into the page list, from 0
};

// Writes a PDF 1.4 file one page at a time, so that only the page at hand is ever held: each page
// shows its JPEG at the page's full size, in the colour space its frame header states. Objects are
// numbered as the pages come (catalog 1, page tree 2, page i at 3 + 3i with its content and image
// after it); the page tree, which has to count the pages, follows the last page. Every object's text
// goes to the sink in one call (three calls for an image object) and the cross-reference offsets are
// taken from the byte counter. The first write that fails or comes back short ends the writing: every
// later call fails at once. A file too large for ten-digit offsets is refused before the bytes that
// would break the format are written.
class PdfPageStream {
public:
    explicit PdfPageStream(const ByteSink& sink);
    PdfPageStream(const PdfPageStream&) = delete;
    PdfPageStream& operator=(const PdfPageStream&) = delete;

    // Writes one page (the header first, before the first page). A page CheckPageImage refuses is
    // left out with nothing written, and its refusal comes back; the stream goes on. A failed write
    // comes back as None with failed() true.
    PageRefusal AddPage(const PageImage& page);
    // Writes the page tree, the cross-reference table and the trailer. Without a page nothing is
    // written and the result is not complete.
    PdfWriteResult Finish();

    size_t pages() const { return pageCount_; }
    bool failed() const { return failed_; }

private:
    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }

    const ByteSink& sink_;
    uint64_t counter_ = 0;
    bool failed_ = false;
    size_t pageCount_ = 0;
    std::vector<uint64_t> offsets_;  // by object number; 0 and 2 are filled in at the end
    std::string text_;
};

// The whole list through PdfPageStream. An empty page list or a page that CheckPageImage refuses
// stops it before the first byte.
PdfWriteResult WriteImagePdf(const ByteSink& sink, std::span<const PageImage> pages);
