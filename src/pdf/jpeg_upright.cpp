/*
 * Stands a JPEG upright by its EXIF orientation with libjpeg-turbo's lossless transform, then
 * strips its metadata. TransformFor maps orientations 2..8 to one TurboJPEG operation.
 * TurnJpegUpright runs that operation and passes the output through StripJpegMetadata.
 */
#include "pdf/jpeg_upright.h"

#include <turbojpeg.h>

#include "pdf/jpeg_strip.h"

namespace {

// EXIF's orientation values as the transform that undoes each.
bool TransformFor(int orientation, int& op) {
    switch (orientation) {
    case 2: op = TJXOP_HFLIP; return true;
    case 3: op = TJXOP_ROT180; return true;
    case 4: op = TJXOP_VFLIP; return true;
    case 5: op = TJXOP_TRANSPOSE; return true;
    case 6: op = TJXOP_ROT90; return true;
    case 7: op = TJXOP_TRANSVERSE; return true;
    case 8: op = TJXOP_ROT270; return true;
    default: return false;
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> TurnJpegUpright(const uint8_t* data, size_t size, int orientation) {
    int op = TJXOP_NONE;
    // tjTransform takes the size as unsigned long, so larger inputs are refused rather than cut
    // short.
    if (!TransformFor(orientation, op) || data == nullptr || size < 4 || size > static_cast<size_t>(~0ul))
        return std::nullopt;
    tjhandle handle = tjInitTransform();
    if (!handle) return std::nullopt;
    tjtransform transform = {};
    transform.op = op;
    // "Perfect" refuses rather than dropping the edge blocks a plain transform would trim.
    transform.options = TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool ok = tjTransform(handle, data, static_cast<unsigned long>(size), 1, &out, &outSize, &transform, 0) == 0;
    std::optional<std::vector<uint8_t>> turned;
    // StripJpegMetadata copies into its own vector, so the library's buffer can be freed next. Any
    // failure here leaves the result empty.
    if (ok && out && outSize > 0) turned = StripJpegMetadata(out, outSize);
    tjFree(out);
    tjDestroy(handle);
    return turned;
}
