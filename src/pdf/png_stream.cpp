/*
 * Encodes an image as a PNG while its rows arrive, without holding the image whole. The
 * constructor validates the layout, starts a zlib deflate stream, and writes the signature, IHDR
 * and, for palette images, PLTE. Add puts a filter byte of 0 before each row and feeds the row
 * bytes through Deflate, which emits each run of compressed output as its own IDAT chunk through
 * WriteChunk. Finish requires every row, drains the deflate stream with Z_FINISH and closes with
 * IEND. Once failed_ is set it stays set, and Add and Finish then return false without writing.
 */
#include "pdf/png_stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Size of the deflate output buffer, so each IDAT chunk carries at most 64 KiB of compressed data.
constexpr size_t kIdatBytes = 1 << 16;
// PNG's limit for width and height, 2^31 − 1.
constexpr uint32_t kPngMaxSide = 0x7FFFFFFFu;

// Gray and palette pixels are one sample each; RGB pixels are three.
uint8_t Channels(PngColorType type) {
    return type == PngColorType::Rgb ? 3 : 1;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

bool PngLayoutValid(const PngLayout& layout) {
    if (layout.width == 0 || layout.height == 0 || layout.width > kPngMaxSide || layout.height > kPngMaxSide) {
        return false;
    }
    const uint8_t depth = layout.bitDepth;
    switch (layout.colorType) {
    case PngColorType::Gray:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColorType::Rgb:
        return depth == 8 || depth == 16;
    case PngColorType::Palette:
        return (depth == 1 || depth == 2 || depth == 4 || depth == 8) && !layout.palette.empty() &&
               layout.palette.size() % 3 == 0 && layout.palette.size() <= 3u * 256u;
    }
    return false;
}

uint64_t PngRowBytes(const PngLayout& layout) {
    if (!PngLayoutValid(layout)) return 0;
    // Example: width 10 at gray depth 1 is 10 bits, rounded up to 2 bytes; width 3 at RGB depth 16
    // is 144 bits, or 18 bytes. The 64-bit product cannot overflow for sides up to 2^31 − 1.
    const uint64_t bits = uint64_t{layout.width} * Channels(layout.colorType) * layout.bitDepth;
    return (bits + 7) / 8;
}

PngStreamWriter::PngStreamWriter(const PngLayout& layout, const ChunkSink& sink)
    : layout_(layout), sink_(sink), rowBytes_(PngRowBytes(layout)) {
    // A row size of 0 marks an invalid layout. Either failure leaves zsReady_ false, so the
    // destructor does not call deflateEnd on a stream that was never initialised.
    if (rowBytes_ == 0 || deflateInit(&zs_, Z_DEFAULT_COMPRESSION) != Z_OK) {
        failed_ = true;
        return;
    }
    zsReady_ = true;
    out_.resize(kIdatBytes);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBe32(header, layout.width);
    PutBe32(header, layout.height);
    header.push_back(layout.bitDepth);
    header.push_back(static_cast<uint8_t>(layout.colorType));
    header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filtering, no interlace
    // IHDR's 13 bytes are width and height big-endian, depth, colour type, then the three zero
    // method bytes.
    if (!sink_(signature, sizeof(signature)) || !WriteChunk("IHDR", header.data(), header.size())) {
        failed_ = true;
        return;
    }
    if (layout.colorType == PngColorType::Palette &&
        !WriteChunk("PLTE", layout.palette.data(), layout.palette.size())) {
        failed_ = true;
    }
}

PngStreamWriter::~PngStreamWriter() {
    if (zsReady_) deflateEnd(&zs_);
}

// A chunk goes out as length, type, data and a CRC-32 over type and data, in up to three sink
// calls; an empty chunk such as IEND skips the data call.
bool PngStreamWriter::WriteChunk(const char type[4], const uint8_t* data, size_t size) {
    std::vector<uint8_t> head;
    PutBe32(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    std::vector<uint8_t> tail;
    PutBe32(tail, static_cast<uint32_t>(crc));
    return sink_(head.data(), head.size()) && (size == 0 || sink_(data, size)) && sink_(tail.data(), tail.size());
}

// Each pass offers the whole out_ buffer, and whatever deflate produced is written as one IDAT
// chunk, so chunk boundaries follow the buffer rather than the rows.
bool PngStreamWriter::Deflate(const uint8_t* data, size_t size, int flush) {
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(size);
    for (;;) {
        zs_.next_out = out_.data();
        zs_.avail_out = static_cast<uInt>(out_.size());
        const int rc = deflate(&zs_, flush);
        if (rc == Z_STREAM_ERROR) return false;
        const size_t produced = out_.size() - zs_.avail_out;
        if (produced > 0 && !WriteChunk("IDAT", out_.data(), produced)) return false;
        // With Z_FINISH the loop repeats until deflate reports the stream end, so the last
        // compressed bytes and the zlib trailer all reach IDAT chunks.
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END) return true;
            continue;
        }
        // Room left in the buffer means deflate took all the input.
        if (zs_.avail_out != 0) return true;
    }
}

bool PngStreamWriter::Add(const uint8_t* data, size_t size) {
    if (failed_) return false;
    static const uint8_t kNoFilter = 0;
    // Input past the last row is dropped: the loop stops once rowsDone_ reaches the height, and
    // Add still returns true.
    while (size > 0 && rowsDone_ < layout_.height) {
        // Filter byte 0 (no filter) is deflated just before a row's first data byte, so it goes
        // out only when that row gets data.
        if (rowFill_ == 0 && !Deflate(&kNoFilter, 1, Z_NO_FLUSH)) {
            failed_ = true;
            return false;
        }
        // uInt bounds one deflate call; rows may be longer.
        const size_t take = static_cast<size_t>(std::min<uint64_t>({rowBytes_ - rowFill_, size, 1u << 30}));
        if (!Deflate(data, take, Z_NO_FLUSH)) {
            failed_ = true;
            return false;
        }
        data += take;
        size -= take;
        rowFill_ += take;
        // Example: with 18-byte rows, pieces of 10 and 12 bytes give a take of 10, then 8 to
        // finish row 0, then a filter byte and 4 bytes of row 1.
        if (rowFill_ == rowBytes_) {
            rowFill_ = 0;
            ++rowsDone_;
        }
    }
    return true;
}

bool PngStreamWriter::Finish() {
    if (failed_) return false;
    // A short image would leave the IDAT data truncated, so missing rows fail here before anything
    // more is written.
    if (rowsDone_ != layout_.height) {
        failed_ = true;
        return false;
    }
    if (!Deflate(nullptr, 0, Z_FINISH) || !WriteChunk("IEND", nullptr, 0)) {
        failed_ = true;
        return false;
    }
    return true;
}
