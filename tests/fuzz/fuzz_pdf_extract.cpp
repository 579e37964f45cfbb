// Outside bytes through the split's PDF reading (libqpdf, the page and form walk, the colour
// spaces, the PNG writer). Every image handed out must carry a running number and a page inside
// the PDF, and a PNG that was produced whole must be one: signature first, IEND last.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdf/pdf_extract.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Enough for any seed's images; bigger outputs are cut short, which the producer must report.
constexpr size_t kMaxOutput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t lastNumber = 0;
    PdfExtractHooks hooks;
    hooks.makeFile = [&](const PdfPageImage& image, const ImageProducer& produce) {
        Require(image.number == lastNumber + 1);
        lastNumber = image.number;
        Require(image.pdfPage >= 1);
        Require(image.width > 0 && image.height > 0);
        std::vector<uint8_t> out;
        bool cut = false;
        const bool ok = produce([&](const uint8_t* piece, size_t n) {
            if (out.size() + n > kMaxOutput) {
                cut = true;
                return false;
            }
            out.insert(out.end(), piece, piece + n);
            return true;
        });
        Require(!(ok && cut));
        if (ok && image.kind == ExtractedKind::Png) {
            static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
            Require(out.size() >= 8 + 25 + 12);
            Require(std::memcmp(out.data(), signature, 8) == 0);
            Require(std::memcmp(out.data() + out.size() - 8, "IEND", 4) == 0);
        }
        return ok;
    };
    hooks.onSkipped = [&](const SkippedImage& skipped) { Require(skipped.pdfPage >= 1); };
    const PdfExtractReport report = ExtractPdfImagesFromMemory(data, size, hooks);
    Require(report.imagesWritten <= report.imagesFound);
    Require(report.imagesFound == lastNumber);
    // A file reported as not opened has handed out nothing: the byte scan takes it whole.
    Require(report.status == PdfOpenStatus::Opened || report.imagesFound == 0);
    return 0;
}
