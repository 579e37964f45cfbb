// The split's PDF reading on one file, as the program runs it but with plain C files: every page
// image into OUT_DIR/p-NN.jpg|png. For scripts/bench_pdf.sh, which times it and takes its peak
// memory against pdfimages -j and a plain copy of the file.
//   split_file PDF OUT_DIR

#include <cstdio>
#include <string>
#include <vector>

#include "pdf/pdf_extract.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: split_file PDF OUT_DIR\n");
        return 2;
    }
    std::FILE* pdf = std::fopen(argv[1], "rb");
    if (pdf == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    // As the program does: the library reads 10 KB at a time, so a large buffer saves system calls.
    // The buffers are given: glibc, unlike the Windows runtime, keeps its 4 KB one when handed none.
    constexpr size_t kBufferBytes = 256 << 10;
    std::vector<char> readBuffer(kBufferBytes), writeBuffer(kBufferBytes);
    std::setvbuf(pdf, readBuffer.data(), _IOFBF, kBufferBytes);
    const std::string folder = argv[2];
    PdfExtractHooks hooks;
    hooks.makeFile = [&](const PdfPageImage& image, const ImageProducer& produce) {
        char name[32];
        std::snprintf(name, sizeof(name), "/p-%02zu.%s", image.number, image.kind == ExtractedKind::Jpeg ? "jpg" : "png");
        const std::string path = folder + name;
        std::FILE* out = std::fopen(path.c_str(), "wbx");
        if (out == nullptr) return false;
        std::setvbuf(out, writeBuffer.data(), _IOFBF, kBufferBytes);
        const bool ok = produce([out](const uint8_t* data, size_t size) { return std::fwrite(data, 1, size, out) == size; });
        const bool closed = std::fclose(out) == 0;
        if (!ok || !closed) std::remove(path.c_str());
        return ok && closed;
    };
    const PdfExtractReport report = ExtractPdfImages(pdf, argv[1], hooks);
    std::fclose(pdf);
    std::printf("%zu pages, %zu images, %zu written\n", report.pages, report.imagesFound, report.imagesWritten);
    return report.status == PdfOpenStatus::Opened && report.imagesWritten == report.imagesFound ? 0 : 1;
}
