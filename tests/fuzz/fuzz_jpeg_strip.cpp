// The metadata strip that stands before a photo goes into a PDF as it is, done inside the photo's
// own buffer: any bytes, no read or write outside them, and what it keeps is a JPEG from its start
// to its end marker that a second strip leaves as it is.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "pdf/jpeg_strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so the sanitizer sees any access past the end.
    std::vector<uint8_t> copy(data, data + size);
    copy.shrink_to_fit();
    const std::optional<size_t> kept = StripJpegMetadataInPlace(copy.data(), copy.size());
    if (!kept) return 0;
    if (*kept > size || *kept < 4 || copy[0] != 0xFF || copy[1] != 0xD8 || copy[*kept - 2] != 0xFF ||
        copy[*kept - 1] != 0xD9)
        std::abort();
    std::vector<uint8_t> again(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(*kept));
    again.shrink_to_fit();
    const std::optional<size_t> second = StripJpegMetadataInPlace(again.data(), again.size());
    if (!second || *second != *kept || !std::equal(again.begin(), again.end(), copy.begin())) std::abort();
    return 0;
}
