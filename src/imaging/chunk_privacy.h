// A PNG's or a WebP's metadata without its private parts, done on the file's chunks so that the
// colour profile and the coded picture are copied as they are. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The PNG with its eXIf chunk written afresh by StripTiffPrivacy (no location, serial numbers,
// maker note or thumbnail; the orientation and the rest stay; a damaged one goes, and an
// orientation it still shows comes back alone) and without the text chunks that carry XMP or
// ImageMagick's text forms of Exif, XMP, IPTC and Photoshop blocks and its copies of single Exif
// and XMP fields; older unregistered Exif chunks go too. Every other chunk is copied byte for byte;
// bytes after IEND go. Nothing when the bytes are not a whole PNG: a chunk outside them, a CRC
// that does not match, no IHDR first or no IEND.
std::optional<std::vector<uint8_t>> StripPngPrivacy(const uint8_t* data, size_t size);

// The WebP with its EXIF chunk rewritten the same way, without its XMP chunk, and with the VP8X
// flags saying what is left. Every other chunk is copied byte for byte; bytes after the RIFF
// size go. Nothing when the bytes are not a whole WebP: a chunk or the RIFF size outside them.
std::optional<std::vector<uint8_t>> StripWebpPrivacy(const uint8_t* data, size_t size);
