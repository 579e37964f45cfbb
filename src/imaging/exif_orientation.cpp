#include "imaging/exif_orientation.h"

#include <cstring>
#include <optional>
#include <utility>

namespace {

constexpr uint16_t kThumbnailOffsetTag = 0x0201;
constexpr uint16_t kThumbnailLengthTag = 0x0202;

bool IsStandaloneMarker(uint8_t marker) {
    // TEM and the restart markers carry no length.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

namespace {

// Where IFD0's orientation value sits in a TIFF structure: its offset and byte order. Nothing when
// the structure is malformed or has no single-SHORT orientation entry.
struct OrientationSlot {
    size_t offset = 0;
    bool bigEndian = false;
};

std::optional<OrientationSlot> FindTiffOrientation(const uint8_t* tiff, size_t size) {
    const std::optional<bool> order = TiffBigEndian(tiff, size);
    if (!order) return std::nullopt;
    const bool bigEndian = *order;

    const uint32_t ifd0 = TiffU32(tiff + 4, bigEndian);
    if (ifd0 > size || size - ifd0 < 2) return std::nullopt;
    const uint16_t count = TiffU16(tiff + ifd0, bigEndian);
    // Only IFD0 is read, so a chain of IFDs that loops back cannot hold us.
    const size_t entries = ifd0 + size_t(2);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = entries + size_t(i) * kTiffEntrySize;
        if (at > size || size - at < kTiffEntrySize) return std::nullopt;
        const uint8_t* entry = tiff + at;
        if (TiffU16(entry, bigEndian) != kTiffOrientationTag) continue;
        if (TiffU16(entry + 2, bigEndian) != kTiffTypeShort || TiffU32(entry + 4, bigEndian) != 1) return std::nullopt;
        // A single SHORT sits in the first two bytes of the value field, in the file's byte order.
        return OrientationSlot{at + 8, bigEndian};
    }
    return std::nullopt;
}

// The body of the first APP1 "Exif" segment before the scan, after its "Exif\0\0" header.
std::optional<std::pair<size_t, size_t>> FindExifTiff(const uint8_t* data, size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    size_t pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) return std::nullopt;
        // Any number of fill bytes may precede a marker.
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos >= size) return std::nullopt;
        const uint8_t marker = data[pos++];
        if (IsStandaloneMarker(marker)) continue;
        // Start of scan or end of image: the metadata segments are behind us.
        if (marker == 0xDA || marker == 0xD9 || marker == 0x00) return std::nullopt;
        if (size - pos < 2) return std::nullopt;
        const size_t length = size_t(data[pos]) << 8 | data[pos + 1];
        if (length < 2 || length > size - pos) return std::nullopt;
        const size_t body = pos + 2;
        const size_t bodySize = length - 2;
        if (marker == 0xE1 && bodySize >= 6 && std::memcmp(data + body, "Exif\0\0", 6) == 0)
            return std::make_pair(body + 6, bodySize - 6);
        pos += length;  // length >= 2, so every round moves forward
    }
    return std::nullopt;
}

}  // namespace

int ReadTiffOrientation(const uint8_t* tiff, size_t size) {
    const std::optional<OrientationSlot> slot = FindTiffOrientation(tiff, size);
    if (!slot) return 0;
    const uint16_t value = TiffU16(tiff + slot->offset, slot->bigEndian);
    return value >= 1 && value <= 8 ? value : 0;
}

int ReadJpegExifOrientation(const uint8_t* data, size_t size) {
    const auto tiff = FindExifTiff(data, size);
    return tiff ? ReadTiffOrientation(data + tiff->first, tiff->second) : 0;
}

bool WriteJpegExifOrientation(uint8_t* data, size_t size, uint16_t value) {
    const auto tiff = FindExifTiff(data, size);
    if (!tiff) return false;
    const std::optional<OrientationSlot> slot = FindTiffOrientation(data + tiff->first, tiff->second);
    if (!slot) return false;
    uint8_t* p = data + tiff->first + slot->offset;
    p[slot->bigEndian ? 0 : 1] = static_cast<uint8_t>(value >> 8);
    p[slot->bigEndian ? 1 : 0] = static_cast<uint8_t>(value & 0xFF);
    return true;
}

bool DropJpegExifThumbnail(uint8_t* data, size_t size) {
    const auto found = FindExifTiff(data, size);
    if (!found) return false;
    uint8_t* tiff = data + found->first;
    const size_t n = found->second;
    const std::optional<bool> order = TiffBigEndian(tiff, n);
    if (!order) return false;
    const bool big = *order;
    const uint32_t ifd0 = TiffU32(tiff + 4, big);
    if (ifd0 < 8 || ifd0 > n || n - ifd0 < 2) return false;
    const size_t link = ifd0 + size_t(2) + size_t(TiffU16(tiff + ifd0, big)) * kTiffEntrySize;
    if (link > n || n - link < 4) return false;
    const uint32_t ifd1 = TiffU32(tiff + link, big);
    if (ifd1 == 0) return false;
    std::memset(tiff + link, 0, 4);
    // The picture itself too, so that no unturned copy is left in the file.
    if (ifd1 > n || n - ifd1 < 2) return true;
    const uint16_t count = TiffU16(tiff + ifd1, big);
    std::optional<uint32_t> at, length;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t e = ifd1 + size_t(2) + size_t(i) * kTiffEntrySize;
        if (e > n || n - e < kTiffEntrySize) break;
        const uint16_t tag = TiffU16(tiff + e, big);
        if (TiffU16(tiff + e + 2, big) != kTiffTypeLong || TiffU32(tiff + e + 4, big) != 1) continue;
        if (tag == kThumbnailOffsetTag) at = TiffU32(tiff + e + 8, big);
        if (tag == kThumbnailLengthTag) length = TiffU32(tiff + e + 8, big);
    }
    // Only bytes apart from the header and IFD0, whatever a damaged IFD1 says.
    const bool apart = at && length && *at >= 8 && *at <= n && *length <= n - *at &&
                       (*at + size_t(*length) <= ifd0 || *at >= link + 4);
    if (apart) std::memset(tiff + *at, 0, *length);
    return true;
}
