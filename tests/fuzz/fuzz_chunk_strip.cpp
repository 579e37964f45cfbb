// Outside bytes through the PNG and WebP metadata strip: never a read outside them, and what comes
// back is whole (a second strip accepts it) with nothing more to take out (and leaves it as it is).
// Random bytes rarely carry right CRCs or a right RIFF size, so each input also goes through once
// with them mended, to reach the chunks behind.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "imaging/chunk_privacy.h"

namespace {

using Strip = std::optional<std::vector<uint8_t>> (*)(const uint8_t*, size_t);

void Check(Strip strip, const std::vector<uint8_t>& input) {
    const std::vector<uint8_t> exact(input);  // exactly sized, so the sanitizer sees a read past the end
    const auto first = strip(exact.data(), exact.size());
    if (!first) return;
    const std::vector<uint8_t> copy(*first);
    const auto again = strip(copy.data(), copy.size());
    if (!again || *again != copy) std::abort();
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Every chunk that lies inside the bytes gets the CRC its type and data call for.
std::vector<uint8_t> WithPngCrcs(std::vector<uint8_t> b) {
    for (size_t pos = 8; pos + 12 <= b.size();) {
        const uint32_t length = Be32(b.data() + pos);
        if (length > b.size() - pos - 12) break;
        const uLong crc = crc32(0L, b.data() + pos + 4, static_cast<uInt>(length) + 4);
        for (int i = 0; i < 4; ++i) b[pos + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        pos += size_t(12) + length;
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    Check(StripPngPrivacy, bytes);
    Check(StripWebpPrivacy, bytes);
    Check(StripPngPrivacy, WithPngCrcs(bytes));
    if (size >= 12) {
        std::vector<uint8_t> sized(bytes);
        const uint32_t riff = static_cast<uint32_t>(size - 8);
        for (int i = 0; i < 4; ++i) sized[4 + i] = uint8_t(riff >> (8 * i));
        Check(StripWebpPrivacy, sized);
    }
    return 0;
}
