// A photo's Exif without its private parts: the TIFF structure written afresh without the
// location, the camera serial numbers, the maker note and the thumbnail. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The largest TIFF structure an APP1 segment carries after its "Exif\0\0" header.
inline constexpr size_t kMaxExifTiff = 0xFFFF - 2 - 6;

// A new TIFF structure (the body of an Exif segment after "Exif\0\0") in the source's byte order,
// holding IFD0, the Exif IFD and the Interop IFD with every entry and value they had, except the
// GPS IFD, the body, lens and camera serial numbers, the maker note, and IFD1 with its thumbnail;
// entries whose values point at data the new structure does not carry (strips, tiles, sub-IFDs, an
// embedded JPEG, the maker note's offset schema, XMP inside the TIFF) and entries of an unknown type
// go too. An orientation of 1..8 is written into IFD0 (added when missing); 0 leaves it as found.
// Nothing when the structure is damaged (a header, an IFD or a kept value outside the bytes) or the
// result would exceed kMaxExifTiff. Never reads outside [tiff, tiff + size).
std::optional<std::vector<uint8_t>> StripTiffPrivacy(const uint8_t* tiff, size_t size, int orientation);

// A TIFF structure (big-endian) holding IFD0 with the orientation tag alone, set to 1..8.
std::vector<uint8_t> OrientationOnlyTiff(int orientation);

// StripTiffPrivacy with the orientation left as found; a damaged structure gives instead one holding
// only the orientation it still shows. Nothing when it shows none either.
std::optional<std::vector<uint8_t>> StripTiffPrivacyOrOrientation(const uint8_t* tiff, size_t size);
