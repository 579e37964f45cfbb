// A sideways JPEG stood upright without decoding it: the DCT blocks are moved, not re-encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The JPEG turned by its EXIF orientation (2..8: mirrored, turned or both) losslessly, then
// stripped as StripJpegMetadata does, so no orientation tag is left to turn it again. Nothing when
// the orientation is 1 or unknown, when the picture's size does not allow a perfect transform (a
// partial block at an edge that would move inward), or when the bytes are no JPEG the library reads.
std::optional<std::vector<uint8_t>> TurnJpegUpright(const uint8_t* data, size_t size, int orientation);
