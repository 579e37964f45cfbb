// The EXIF orientation stated in a JPEG file's own bytes, for decoders that do not report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The TIFF numbers both Exif readers name: the orientation tag, the two value types they take and
// the size of an IFD entry.
inline constexpr uint16_t kTiffOrientationTag = 0x0112;
inline constexpr uint16_t kTiffTypeShort = 3;
inline constexpr uint16_t kTiffTypeLong = 4;
inline constexpr size_t kTiffEntrySize = 12;

// A TIFF structure's numbers in its own byte order (big-endian for "MM", little for "II").
inline uint16_t TiffU16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}
inline uint32_t TiffU32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
// Whether a TIFF structure is big-endian; nothing when its 8-byte header is not a TIFF header.
inline std::optional<bool> TiffBigEndian(const uint8_t* tiff, size_t size) {
    if (!tiff || size < 8) return std::nullopt;
    if (tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M')) return std::nullopt;
    const bool bigEndian = tiff[0] == 'M';
    if (TiffU16(tiff + 2, bigEndian) != 42) return std::nullopt;
    return bigEndian;
}

// The APP1 "Exif" segment sits among the first segments; this much of a file is enough to find it
// (a segment is at most 64 KiB, and only small ones usually come before it).
inline constexpr size_t kExifProbeBytes = 128 * 1024;

// Walks the marker segments from SOI to the first APP1 "Exif\0\0" segment and reads tag 0x0112 of
// IFD0 (type SHORT, count 1) in either byte order. Returns 1..8, or 0 when the bytes are not a
// JPEG, the tag is absent or malformed, or its value is out of range. Never reads outside
// [data, data + size), whatever the offsets and lengths in the file say.
int ReadJpegExifOrientation(const uint8_t* data, size_t size);

// The same for a TIFF structure (the body of the EXIF segment after "Exif\0\0").
int ReadTiffOrientation(const uint8_t* tiff, size_t size);

// Sets the orientation tag that ReadJpegExifOrientation finds to `value`, in place; the file's
// length and every other byte stay. False, with nothing changed, when there is no such tag.
bool WriteJpegExifOrientation(uint8_t* data, size_t size, uint16_t value);

// Unlinks IFD1, the thumbnail's IFD, from IFD0 of the Exif segment that ReadJpegExifOrientation
// reads, and blanks the thumbnail's JPEG bytes, in place; every other byte and the length stay, so
// offsets into the structure (a maker note's too) still hold. False when there is no IFD1.
bool DropJpegExifThumbnail(uint8_t* data, size_t size);
