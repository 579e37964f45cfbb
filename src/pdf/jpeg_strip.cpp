#include "pdf/jpeg_strip.h"

#include <cstring>

namespace {

bool IsStandaloneMarker(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// `segment` starts at the length field; `length` counts it.
bool HasIdentifier(const uint8_t* segment, size_t length, const char* id, size_t idSize) {
    return length >= 2 + idSize && std::memcmp(segment + 2, id, idSize) == 0;
}

bool KeepSegment(uint8_t marker, const uint8_t* segment, size_t length) {
    if (marker == 0xFE) return false;  // comment
    if (marker < 0xE0 || marker > 0xEF) return true;
    switch (marker) {
    case 0xE0:
        return true;
    case 0xE2:
        return HasIdentifier(segment, length, "ICC_PROFILE\0", 12);  // not the multi-picture index
    case 0xEE:
        return HasIdentifier(segment, length, "Adobe", 5);
    default:
        return false;
    }
}

}  // namespace

std::optional<size_t> StripJpegMetadataInPlace(uint8_t* data, size_t size) {
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    // What is kept moves towards the start: every piece written was at least as long in the input,
    // so the write position never passes the read position.
    size_t out = 2;
    const auto put = [&](const uint8_t* from, size_t length) {
        std::memmove(data + out, from, length);
        out += length;
    };
    const auto putMarker = [&](uint8_t marker) {
        data[out++] = 0xFF;
        data[out++] = marker;
    };
    size_t pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) return std::nullopt;
        while (pos < size && data[pos] == 0xFF) ++pos;  // fill bytes before a marker code are dropped
        if (pos >= size) return std::nullopt;
        const uint8_t marker = data[pos++];
        if (marker == 0xD9) {
            putMarker(0xD9);
            return out;
        }
        if (marker == 0x00 || marker == 0xD8) return std::nullopt;
        if (IsStandaloneMarker(marker)) {
            putMarker(marker);
            continue;
        }
        if (size - pos < 2) return std::nullopt;
        const size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
        if (length < 2 || length > size - pos) return std::nullopt;
        const size_t segment = pos;
        pos += length;
        if (KeepSegment(marker, data + segment, length)) {
            putMarker(marker);
            put(data + segment, length);
        }
        if (marker != 0xDA) continue;
        // The scan's entropy-coded data runs to the next FF that is neither a stuffed zero nor a
        // restart marker; it is kept whole.
        const size_t scanStart = pos;
        while (pos + 1 < size &&
               !(data[pos] == 0xFF && data[pos + 1] != 0x00 && (data[pos + 1] < 0xD0 || data[pos + 1] > 0xD7))) {
            ++pos;
        }
        if (pos + 1 >= size) return std::nullopt;
        put(data + scanStart, pos - scanStart);
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> StripJpegMetadata(const uint8_t* data, size_t size) {
    if (data == nullptr) return std::nullopt;
    std::vector<uint8_t> out(data, data + size);
    const std::optional<size_t> kept = StripJpegMetadataInPlace(out.data(), out.size());
    if (!kept) return std::nullopt;
    out.resize(*kept);
    return out;
}
