// A JPEG made ready to go into a PDF page as it is: what describes the picture stays, what
// describes the camera, the place or the author goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Copies a JPEG file's bytes from the start-of-image to the end-of-image marker, leaving out the
// metadata segments: APP1 (Exif, XMP), APP13 (Photoshop, IPTC), comments, and every other
// application segment except APP0 (JFIF), APP2 "ICC_PROFILE" and APP14 "Adobe", which a decoder
// needs to show the same colours. Bytes after the end-of-image marker (the further pictures some
// phones append) are left out too. The entropy-coded data and every other segment are copied
// unchanged, so a decoder gives exactly the pixels it gave for the input. Returns nothing when the
// bytes are not a JPEG whose segments and scans all lie inside them up to an end-of-image marker.
std::optional<std::vector<uint8_t>> StripJpegMetadata(const uint8_t* data, size_t size);

// The same, done inside the buffer itself, so a large photo is never held twice: the kept bytes
// move to its start and their count comes back. The buffer's contents are undefined after a
// refusal.
std::optional<size_t> StripJpegMetadataInPlace(uint8_t* data, size_t size);
