#include "imaging/chunk_privacy.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "imaging/exif_privacy.h"

namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kPngMaxChunk = 0x7FFFFFFFu;
constexpr uint8_t kVp8xExif = 0x08;
constexpr uint8_t kVp8xXmp = 0x04;
constexpr char kExifHeader[] = "Exif\0";  // with the string's own zero: "Exif\0\0"

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t Crc(const uint8_t* type, const uint8_t* body, size_t size) {
    uLong crc = crc32(0L, type, 4);
    // zlib takes at most 4 GiB a call; a PNG chunk is at most 2 GiB.
    if (size) crc = crc32(crc, body, static_cast<uInt>(size));
    return static_cast<uint32_t>(crc);
}

bool Is(const uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return (a | 0x20) == (b | 0x20);
           });
}

// Text chunks (tEXt, zTXt, iTXt) that hold XMP, or the Exif, XMP, IPTC and Photoshop blocks that
// ImageMagick writes as hexadecimal text, or its copies of single Exif and XMP fields ("exif:GPSLatitude"):
// each can carry the location. The keyword ends at the first zero.
bool IsMetadataText(const uint8_t* type, const uint8_t* body, size_t size) {
    if (!Is(type, "tEXt") && !Is(type, "zTXt") && !Is(type, "iTXt")) return false;
    static constexpr std::string_view kWhole[] = {"XML:com.adobe.xmp",     "Raw profile type exif",
                                                  "Raw profile type APP1", "Raw profile type xmp",
                                                  "Raw profile type iptc", "Raw profile type 8bim"};
    static constexpr std::string_view kPrefixes[] = {"exif:", "xmp:"};
    const uint8_t* end = std::find(body, body + size, uint8_t(0));
    const std::string_view keyword(reinterpret_cast<const char*>(body), size_t(end - body));
    return std::any_of(std::begin(kWhole), std::end(kWhole),
                       [&](std::string_view k) { return k.size() == keyword.size() && StartsWithNoCase(keyword, k); }) ||
           std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](std::string_view k) { return StartsWithNoCase(keyword, k); });
}

// The Exif payload rewritten, keeping a leading "Exif\0\0" where a writer put one; nothing when
// nothing of it may stay.
std::optional<std::vector<uint8_t>> RewriteExif(const uint8_t* body, size_t size) {
    const bool headed = size >= 6 && std::memcmp(body, kExifHeader, 6) == 0;
    const size_t skip = headed ? 6 : 0;
    std::optional<std::vector<uint8_t>> tiff = StripTiffPrivacyOrOrientation(body + skip, size - skip);
    if (tiff && headed) tiff->insert(tiff->begin(), kExifHeader, kExifHeader + 6);
    return tiff;
}

}  // namespace

std::optional<std::vector<uint8_t>> StripPngPrivacy(const uint8_t* data, size_t size) {
    if (!data || size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
        return std::nullopt;
    std::vector<uint8_t> out(data, data + sizeof kPngSignature);
    out.reserve(size);
    size_t pos = sizeof kPngSignature;
    bool exifSeen = false;
    for (bool first = true;; first = false) {
        if (size - pos < 12) return std::nullopt;  // length, type and CRC of a chunk, or no IEND
        const uint32_t length = Be32(data + pos);
        const uint8_t* type = data + pos + 4;
        const uint8_t* body = data + pos + 8;
        if (length > kPngMaxChunk || length > size - pos - 12) return std::nullopt;
        if (Crc(type, body, length) != Be32(body + length)) return std::nullopt;
        if (first != Is(type, "IHDR")) return std::nullopt;
        const size_t whole = size_t(12) + length;
        if (Is(type, "eXIf") || Is(type, "exIf") || Is(type, "zxIf")) {
            // Readers take the first eXIf; the older unregistered names go with any second one.
            const bool registered = Is(type, "eXIf");
            const auto tiff = registered && !exifSeen ? RewriteExif(body, length) : std::nullopt;
            exifSeen |= registered;
            if (tiff) {
                PutBe32(out, static_cast<uint32_t>(tiff->size()));
                out.insert(out.end(), type, type + 4);
                out.insert(out.end(), tiff->begin(), tiff->end());
                PutBe32(out, Crc(type, tiff->data(), tiff->size()));
            }
        } else if (!IsMetadataText(type, body, length)) {
            out.insert(out.end(), data + pos, data + pos + whole);
        }
        pos += whole;
        if (Is(type, "IEND")) return out;
    }
}

std::optional<std::vector<uint8_t>> StripWebpPrivacy(const uint8_t* data, size_t size) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return std::nullopt;
    const uint32_t riff = Le32(data + 4);
    if (riff < 4 || riff > size - 8) return std::nullopt;
    const size_t end = size_t(8) + riff;
    std::vector<uint8_t> out(data, data + 12);
    out.reserve(end);
    size_t vp8x = 0;  // where the kept VP8X payload starts in `out`
    bool exifKept = false;
    bool exifSeen = false;
    for (size_t pos = 12; pos < end;) {
        if (end - pos < 8) return std::nullopt;
        const uint8_t* type = data + pos;
        const uint32_t length = Le32(data + pos + 4);
        const uint8_t* body = data + pos + 8;
        if (length > end - pos - 8) return std::nullopt;
        // A chunk of odd length is followed by a pad byte; a writer may leave out the last one.
        const size_t whole = std::min<size_t>(size_t(8) + length + (length & 1), end - pos);
        if (Is(type, "EXIF")) {
            const auto tiff = exifSeen ? std::nullopt : RewriteExif(body, length);
            exifSeen = true;
            if (tiff) {
                out.insert(out.end(), type, type + 4);
                out.resize(out.size() + 4);
                PutLe32(out.data() + out.size() - 4, static_cast<uint32_t>(tiff->size()));
                out.insert(out.end(), tiff->begin(), tiff->end());
                if (tiff->size() & 1) out.push_back(0);
                exifKept = true;
            }
        } else if (!Is(type, "XMP ")) {
            if (Is(type, "VP8X") && length >= 1 && !vp8x) vp8x = out.size() + 8;
            out.insert(out.end(), data + pos, data + pos + whole);
            if (whole < size_t(8) + length + (length & 1)) out.push_back(0);
        }
        pos += whole;
    }
    if (vp8x) out[vp8x] = uint8_t((out[vp8x] & ~(kVp8xExif | kVp8xXmp)) | (exifKept ? kVp8xExif : 0));
    if (out.size() - 8 > 0xFFFFFFFEu) return std::nullopt;
    PutLe32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}
