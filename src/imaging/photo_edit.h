// What the photo actions do to a picture, apart from the platform: resizing pixels, turning a
// JPEG without loss, and taking the private parts out of a JPEG's metadata. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/pixel_buffer.h"

// The longest edge a resize may ask for.
inline constexpr uint32_t kMaxResizeEdge = 16384;

// The size a picture of width x height gets when its longest edge becomes `longest`; never
// larger than it is (then the size is unchanged), never an edge of 0.
struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize FitLongestEdge(uint32_t width, uint32_t height, uint32_t longest);

// Resamples top-down BGRA rows (`stride` bytes apart, straight alpha) to width x height with a
// three-lobe Lanczos filter in the picture's own (gamma-encoded) values, weighting colour by alpha
// so that transparent pixels do not bleed their colour. False when a size is 0 or too large.
bool ResizeBgra(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride, uint32_t outWidth,
                uint32_t outHeight, PixelBuffer& out);

// A quarter turn clockwise: 90, 180 or 270; anything else is no turn.
bool IsQuarterTurn(int degrees);

struct TurnedJpeg {
    std::vector<uint8_t> bytes;
    bool trimmed = false;  // edge blocks that could not move were dropped, as jpegtran -trim does
};

// The JPEG stood upright by its EXIF orientation (1..8; 0 for none) and then turned `degrees`
// clockwise, in one lossless transform of the DCT blocks. A transform that the picture's size
// allows only by dropping a partial block row or column at an edge is done with the trim. Every
// segment is kept, with the orientation tag set to 1 and the Exif thumbnail dropped. Nothing when
// the bytes are no JPEG the library reads or the turn is no quarter turn.
std::optional<TurnedJpeg> TurnJpeg(const uint8_t* data, size_t size, int orientation, int degrees);

// The JPEG without its location, camera serial numbers and thumbnail. The Exif segment is written
// afresh by StripTiffPrivacy (its date, camera, exposure and orientation stay, the orientation set
// to `orientation` when it is 1..8); a damaged one goes whole and an orientation of 1..8 comes back
// in a new Exif segment holding only it. XMP and every other metadata segment go as
// StripJpegMetadata takes them out (with the pictures appended after the end); comments and
// Photoshop's IPTC segment, without its thumbnails and its Exif and XMP copies, come back. JFIF,
// the colour profile, Adobe's segment, the frame, tables and scan data are copied unchanged.
// Nothing when the bytes are not a whole JPEG.
std::optional<std::vector<uint8_t>> StripJpegPrivacy(const uint8_t* data, size_t size, int orientation);
