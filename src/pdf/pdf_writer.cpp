#include "pdf/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/jpeg_frame.h"

namespace {

// Cross-reference entries hold ten-digit offsets; a larger one would break the 20-byte entry.
constexpr uint64_t kMaxXrefOffset = 9'999'999'999ULL;

// Page sizes are written like printf "%g", which turns to exponent notation ("1e+06") once a value
// rounds to a million at six digits; PDF numbers have no exponent, so such sizes are refused.
constexpr double kMinPageSize = 1.0;
constexpr double kPlainPageSizeLimit = 999'999.5;

// Numbers go into an object's text through std::to_chars, which ignores the locale. The text is
// reused from object to object, so after the first few objects no allocation happens.
void AddUint(std::string& text, uint64_t value) {
    char digits[24];
    const auto done = std::to_chars(digits, digits + sizeof(digits), value);
    text.append(digits, done.ptr);
}

// printf "%g": six significant digits, trailing zeros dropped, exponent form from 1e6 up.
void AddReal(std::string& text, double value) {
    char digits[64];
    const auto done = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 6);
    text.append(digits, done.ptr);
}

// Ten digits, zero-padded: the offset column of a cross-reference entry.
void AddOffset10(std::string& text, uint64_t value) {
    char digits[10];
    for (int i = 9; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text.append(digits, sizeof(digits));
}

void AddObjectStart(std::string& text, uint64_t number) {
    AddUint(text, number);
    text += " 0 obj\n";
}

// NaN fails both comparisons.
bool IsWritablePageSize(double points) {
    return points >= kMinPageSize && points < kPlainPageSizeLimit;
}

// Baseline, extended sequential and progressive huffman frames are what DCTDecode promises to
// read; lossless, hierarchical and arithmetic-coded ones are not.
bool IsDctFrame(uint8_t marker) {
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
}

PageRefusal CheckPage(const PageImage& page, JpegFrameInfo& frame) {
    if (page.width == 0 || page.height == 0) {
        return PageRefusal::ZeroSize;
    }
    if (page.jpeg.size() > std::numeric_limits<uint32_t>::max()) {
        return PageRefusal::JpegTooLarge;  // a JPEG goes to the file in one write with a 32-bit length
    }
    const std::optional<JpegFrameInfo> info = ReadJpegFrameInfo(page.jpeg.data(), page.jpeg.size());
    if (!info) {
        return PageRefusal::NoFrameHeader;
    }
    if (!IsDctFrame(info->marker)) {
        return PageRefusal::UnsupportedCoding;
    }
    if (info->precision != 8) {
        return PageRefusal::UnsupportedPrecision;
    }
    if (info->components != 1 && info->components != 3 && info->components != 4) {
        return PageRefusal::UnsupportedComponents;
    }
    if (info->width != page.width || info->height != page.height) {
        return PageRefusal::SizeMismatch;
    }
    if (!IsWritablePageSize(page.pageWidth) || !IsWritablePageSize(page.pageHeight)) {
        return PageRefusal::PageSizeOutOfRange;
    }
    frame = *info;
    return PageRefusal::None;
}

void AddColourSpace(std::string& text, const JpegFrameInfo& frame) {
    if (frame.components == 1) {
        text += "\n   /ColorSpace /DeviceGray";
    } else if (frame.components == 4) {
        text += "\n   /ColorSpace /DeviceCMYK";
        if (frame.adobe) {
            // Adobe-marked CMYK JPEGs store every ink inverted.
            text += "\n   /Decode [1 0 1 0 1 0 1 0]";
        }
    } else {
        text += "\n   /ColorSpace /DeviceRGB";
    }
}

}  // namespace

const char* PageRefusalText(PageRefusal refusal) {
    switch (refusal) {
    case PageRefusal::None:
        return "accepted";
    case PageRefusal::ZeroSize:
        return "zero width or height";
    case PageRefusal::NoFrameHeader:
        return "no readable JPEG frame header";
    case PageRefusal::UnsupportedCoding:
        return "JPEG coding process not readable by DCTDecode";
    case PageRefusal::UnsupportedPrecision:
        return "JPEG precision is not 8 bits";
    case PageRefusal::UnsupportedComponents:
        return "JPEG component count is not 1, 3 or 4";
    case PageRefusal::SizeMismatch:
        return "pixel size differs from the JPEG frame header";
    case PageRefusal::PageSizeOutOfRange:
        return "page size out of range";
    case PageRefusal::JpegTooLarge:
        return "JPEG too large for one write";
    }
    return "unknown";
}

PageRefusal CheckPageImage(const PageImage& page) {
    JpegFrameInfo frame;
    return CheckPage(page, frame);
}

double PointsFromPixels(uint32_t pixels) {
    return std::max(1.0, static_cast<double>(pixels) * 0.72);
}

void SetPageSize(PageImage& page) {
    page.pageWidth = PointsFromPixels(page.width);
    page.pageHeight = PointsFromPixels(page.height);
}

PdfPageStream::PdfPageStream(const ByteSink& sink) : sink_(sink), offsets_(3, 0) {
    text_.reserve(512);
}

bool PdfPageStream::Write(const void* data, size_t size) {
    if (failed_ || !sink_ || size > std::numeric_limits<uint32_t>::max() ||
        !sink_(data, static_cast<uint32_t>(size))) {
        failed_ = true;
        return false;
    }
    counter_ += size;
    return true;
}

PageRefusal PdfPageStream::AddPage(const PageImage& page) {
    JpegFrameInfo frame;
    const PageRefusal refusal = CheckPage(page, frame);
    if (refusal != PageRefusal::None) return refusal;
    // Past ten digits no offset of this page could be stated.
    if (counter_ > kMaxXrefOffset) failed_ = true;
    if (failed_) return PageRefusal::None;

    if (pageCount_ == 0) {
        static constexpr char kHeader[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        if (!Write(kHeader, sizeof(kHeader) - 1)) return PageRefusal::None;
        offsets_[1] = counter_;
        text_.clear();
        AddObjectStart(text_, 1);
        text_ += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        if (!Write(text_)) return PageRefusal::None;
    }

    const uint64_t pageObject = 3 + 3 * static_cast<uint64_t>(pageCount_);
    offsets_.push_back(counter_);
    text_.clear();
    AddObjectStart(text_, pageObject);
    text_ += "<< /Type /Page /Parent 2 0 R\n   /MediaBox [0 0 ";
    AddReal(text_, page.pageWidth);
    text_ += " ";
    AddReal(text_, page.pageHeight);
    text_ += "]\n   /Contents ";
    AddUint(text_, pageObject + 1);
    text_ += " 0 R\n   /Resources << /XObject << /Im0 ";
    AddUint(text_, pageObject + 2);
    text_ += " 0 R >> >>\n>>\nendobj\n";
    if (!Write(text_)) return PageRefusal::None;

    // The content's own final line feed is the one before "endstream".
    std::string content = "q\n";
    AddReal(content, page.pageWidth);
    content += " 0 0 ";
    AddReal(content, page.pageHeight);
    content += " 0 0 cm\n/Im0 Do\nQ\n";

    offsets_.push_back(counter_);
    text_.clear();
    AddObjectStart(text_, pageObject + 1);
    text_ += "<< /Length ";
    AddUint(text_, content.size());
    text_ += " >>\nstream\n";
    text_ += content;
    text_ += "endstream\nendobj\n";
    if (!Write(text_)) return PageRefusal::None;

    offsets_.push_back(counter_);
    text_.clear();
    AddObjectStart(text_, pageObject + 2);
    text_ += "<< /Type /XObject /Subtype /Image\n   /Width ";
    AddUint(text_, page.width);
    text_ += "\n   /Height ";
    AddUint(text_, page.height);
    AddColourSpace(text_, frame);
    text_ += "\n   /BitsPerComponent 8\n   /Filter /DCTDecode\n   /Length ";
    AddUint(text_, page.jpeg.size());
    text_ += "\n>>\nstream\n";
    if (!Write(text_) || !Write(page.jpeg.data(), page.jpeg.size())) return PageRefusal::None;
    static constexpr char kImageEnd[] = "\nendstream\nendobj\n";
    if (!Write(kImageEnd, sizeof(kImageEnd) - 1)) return PageRefusal::None;
    ++pageCount_;
    return PageRefusal::None;
}

PdfWriteResult PdfPageStream::Finish() {
    const auto fail = [this] { return PdfWriteResult{counter_, false, PageRefusal::None, 0}; };
    if (failed_ || pageCount_ == 0) return fail();
    // The page tree is the last object, so its offset is the largest one the table states.
    if (counter_ > kMaxXrefOffset) {
        failed_ = true;
        return fail();
    }
    offsets_[2] = counter_;
    text_.clear();
    AddObjectStart(text_, 2);
    text_ += "<< /Type /Pages /Count ";
    AddUint(text_, pageCount_);
    text_ += " /Kids [";
    for (uint64_t i = 0; i < pageCount_; ++i) {
        text_ += " ";
        AddUint(text_, 3 + 3 * i);
        text_ += " 0 R";
    }
    text_ += " ] >>\nendobj\n";
    if (!Write(text_)) return fail();

    const uint64_t xrefOffset = counter_;
    const uint64_t objectCount = offsets_.size();
    text_.clear();
    text_.reserve(static_cast<size_t>(objectCount) * 20 + 128);
    text_ += "xref\n0 ";
    AddUint(text_, objectCount);
    text_ += "\n0000000000 65535 f \n";
    for (uint64_t k = 1; k < objectCount; ++k) {
        AddOffset10(text_, offsets_[k]);
        text_ += " 00000 n \n";
    }
    text_ += "trailer\n<< /Size ";
    AddUint(text_, objectCount);
    text_ += "\n   /Root 1 0 R\n>>\nstartxref\n";
    AddUint(text_, xrefOffset);
    text_ += "\n%%EOF\n";
    if (!Write(text_)) return fail();
    return PdfWriteResult{counter_, true, PageRefusal::None, 0};
}

PdfWriteResult WriteImagePdf(const ByteSink& sink, std::span<const PageImage> pages) {
    PdfWriteResult result;
    if (!sink || pages.empty()) {
        return result;
    }
    // Every page is checked before the first byte, so a refusal leaves nothing half-written.
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageRefusal refusal = CheckPageImage(pages[i]);
        if (refusal != PageRefusal::None) {
            result.refusal = refusal;
            result.refusedPage = i;
            return result;
        }
    }
    PdfPageStream stream(sink);
    for (const PageImage& page : pages) {
        (void)stream.AddPage(page);
        if (stream.failed()) break;
    }
    return stream.Finish();
}
