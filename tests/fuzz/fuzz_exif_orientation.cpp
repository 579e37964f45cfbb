// Outside bytes through the EXIF orientation reader and writer: never a crash, never a value
// outside 0..8, the TIFF reader agrees with the JPEG walk on the same segment, a write changes
// only the tag's two bytes and reads back, the thumbnail's unlinking keeps the orientation, and the
// privacy strip keeps the orientation it is given.
// The same bytes as a TIFF structure through the Exif rewrite: what comes back fits a segment,
// carries the orientation it was given, and is written again unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/exif_orientation.h"
#include "imaging/exif_privacy.h"
#include "imaging/photo_edit.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized copies, so the sanitizer sees a read one byte past the end.
    const std::vector<uint8_t> jpeg(data, data + size);
    const int fromJpeg = ReadJpegExifOrientation(jpeg.data(), jpeg.size());
    Require(fromJpeg >= 0 && fromJpeg <= 8);

    const int fromTiff = ReadTiffOrientation(jpeg.data(), jpeg.size());
    Require(fromTiff >= 0 && fromTiff <= 8);

    // The same bytes as the body of an EXIF segment right after SOI must give the TIFF reader's answer.
    if (size <= 0xFFFF - 8) {
        std::vector<uint8_t> wrapped = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t((size + 8) >> 8), uint8_t(size + 8),
                                        'E',  'x',  'i',  'f',  0,                       0};
        wrapped.insert(wrapped.end(), data, data + size);
        Require(ReadJpegExifOrientation(wrapped.data(), wrapped.size()) == fromTiff);
    }
    std::vector<uint8_t> written = jpeg;
    const bool wrote = WriteJpegExifOrientation(written.data(), written.size(), 5);
    Require(written.size() == jpeg.size());
    size_t changed = 0;
    for (size_t i = 0; i < size; ++i) changed += written[i] != jpeg[i];
    Require(changed <= 2 && (wrote || changed == 0));
    if (wrote) Require(ReadJpegExifOrientation(written.data(), written.size()) == 5);

    // The thumbnail's unlinking leaves the orientation as it was and is done at once.
    std::vector<uint8_t> unlinked = jpeg;
    if (DropJpegExifThumbnail(unlinked.data(), unlinked.size())) {
        Require(!DropJpegExifThumbnail(unlinked.data(), unlinked.size()));
        Require(ReadJpegExifOrientation(unlinked.data(), unlinked.size()) == fromJpeg);
    }

    if (const auto stripped = StripJpegPrivacy(jpeg.data(), jpeg.size(), 6))
        Require(ReadJpegExifOrientation(stripped->data(), stripped->size()) == 6);

    // The first byte picks the orientation asked for (0 leaves it as found), so the rewrite both
    // keeps and sets it.
    const int orientation = size > 0 ? data[0] % 9 : 0;
    if (const auto tiff = StripTiffPrivacy(jpeg.data(), jpeg.size(), orientation)) {
        const std::vector<uint8_t> first(*tiff);  // exactly sized, as above
        Require(first.size() <= kMaxExifTiff);
        if (orientation > 0) Require(ReadTiffOrientation(first.data(), first.size()) == orientation);
        const auto again = StripTiffPrivacy(first.data(), first.size(), orientation);
        Require(again && *again == first);
    }
    return 0;
}
