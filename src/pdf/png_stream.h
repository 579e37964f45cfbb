// A PNG written row by row as the pixels arrive, so that an image never has to be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "pdf/pdf_extract.h"

enum class PngColorType : uint8_t { Gray = 0, Rgb = 2, Palette = 3 };

struct PngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 8;  // gray 1, 2, 4, 8, 16; RGB 8, 16; palette 1, 2, 4, 8
    PngColorType colorType = PngColorType::Gray;
    std::vector<uint8_t> palette;  // RGB triples, at most 256, only for Palette
};

// Whether the PNG format can hold the layout (sizes, depth for the colour type, palette length).
bool PngLayoutValid(const PngLayout& layout);

// Bytes of one row of packed samples, without PNG's filter byte; 0 for an invalid layout.
uint64_t PngRowBytes(const PngLayout& layout);

// Takes packed rows in PDF sample order (which is PNG's: most significant bit first, 16-bit
// samples big-endian) in pieces of any size and writes the PNG through the sink. Bytes beyond the
// last row are ignored; Finish fails when rows are missing.
class PngStreamWriter {
public:
    PngStreamWriter(const PngLayout& layout, const ChunkSink& sink);
    ~PngStreamWriter();
    PngStreamWriter(const PngStreamWriter&) = delete;
    PngStreamWriter& operator=(const PngStreamWriter&) = delete;

    bool Add(const uint8_t* data, size_t size);
    bool Finish();
    bool failed() const { return failed_; }

private:
    bool Deflate(const uint8_t* data, size_t size, int flush);
    bool WriteChunk(const char type[4], const uint8_t* data, size_t size);

    PngLayout layout_;
    ChunkSink sink_;
    z_stream zs_{};
    bool zsReady_ = false;
    bool failed_ = false;
    uint64_t rowBytes_ = 0;
    uint64_t rowFill_ = 0;  // bytes of the current row received
    uint64_t rowsDone_ = 0;
    std::vector<uint8_t> out_;
};
