#include "imaging/photo_edit.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/exif_orientation.h"
#include "imaging/exif_privacy.h"
#include "pdf/jpeg_strip.h"

namespace {

// Far beyond any photo, and small enough that the float rows of one pass stay addressable.
constexpr uint64_t kMaxResizePixels = uint64_t(1) << 28;
constexpr double kLobes = 3.0;
constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }
double Lanczos(double x) { return std::abs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0; }

// The input samples and weights that make each output sample along one axis. Shrinking widens the
// filter by the same factor, so every input sample counts.
struct Taps {
    std::vector<uint32_t> first;
    std::vector<uint32_t> count;
    std::vector<float> weights;  // `stride` per output sample
    size_t stride = 0;
};

Taps MakeTaps(uint32_t in, uint32_t out) {
    Taps t;
    const double scale = static_cast<double>(out) / in;
    const double widen = std::max(1.0, 1.0 / scale);
    const double support = kLobes * widen;
    t.stride = static_cast<size_t>(std::ceil(2 * support)) + 2;
    t.first.resize(out);
    t.count.resize(out);
    t.weights.assign(t.stride * out, 0.0f);
    for (uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) / scale;
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(centre - support + 0.5)));
        const int64_t hi = std::min<int64_t>(in, static_cast<int64_t>(std::floor(centre + support + 0.5)));
        double sum = 0;
        size_t n = 0;
        for (int64_t j = lo; j < hi && n < t.stride; ++j, ++n) {
            const double w = Lanczos((j + 0.5 - centre) / widen);
            t.weights[i * t.stride + n] = static_cast<float>(w);
            sum += w;
        }
        if (sum != 0)
            for (size_t k = 0; k < n; ++k) t.weights[i * t.stride + k] = static_cast<float>(t.weights[i * t.stride + k] / sum);
        t.first[i] = static_cast<uint32_t>(lo);
        t.count[i] = static_cast<uint32_t>(n);
    }
    return t;
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// A transform as where it sends a point relative to the picture's centre: (x, y) -> (a x + b y, c x + d y),
// y growing downwards.
struct Turn {
    int op;
    int a, b, c, d;
};

constexpr Turn kTurns[] = {
    {TJXOP_NONE, 1, 0, 0, 1},        {TJXOP_HFLIP, -1, 0, 0, 1},       {TJXOP_VFLIP, 1, 0, 0, -1},
    {TJXOP_TRANSPOSE, 0, 1, 1, 0},   {TJXOP_TRANSVERSE, 0, -1, -1, 0}, {TJXOP_ROT90, 0, -1, 1, 0},
    {TJXOP_ROT180, -1, 0, 0, -1},    {TJXOP_ROT270, 0, 1, -1, 0},
};

const Turn& TurnOf(int op) {
    for (const Turn& t : kTurns)
        if (t.op == op) return t;
    return kTurns[0];
}

// The transform that undoes each EXIF orientation.
int UprightOp(int orientation) {
    static constexpr int kOps[] = {TJXOP_NONE,      TJXOP_NONE,  TJXOP_HFLIP,      TJXOP_ROT180, TJXOP_VFLIP,
                                   TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};
    return orientation >= 0 && orientation <= 8 ? kOps[orientation] : TJXOP_NONE;
}

int QuarterTurnOp(int degrees) {
    return degrees == 90 ? TJXOP_ROT90 : degrees == 180 ? TJXOP_ROT180 : degrees == 270 ? TJXOP_ROT270 : TJXOP_NONE;
}

// `second` after `first`, as one transform.
int Compose(int first, int second) {
    const Turn& u = TurnOf(first);
    const Turn& r = TurnOf(second);
    const int a = r.a * u.a + r.b * u.c, b = r.a * u.b + r.b * u.d;
    const int c = r.c * u.a + r.d * u.c, d = r.c * u.b + r.d * u.d;
    for (const Turn& t : kTurns)
        if (t.a == a && t.b == b && t.c == c && t.d == d) return t.op;
    return TJXOP_NONE;
}

bool Transform(const uint8_t* data, size_t size, int op, int options, std::vector<uint8_t>& out) {
    tjhandle handle = tjInitTransform();
    if (!handle) return false;
    tjtransform transform = {};
    transform.op = op;
    transform.options = options;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    const bool ok = tjTransform(handle, data, static_cast<unsigned long>(size), 1, &buffer, &bufferSize, &transform, 0) == 0 &&
                    buffer && bufferSize > 0;
    if (ok) out.assign(buffer, buffer + bufferSize);
    tjFree(buffer);
    tjDestroy(handle);
    return ok;
}

// Calls `visit(marker, body, bodySize)` for each marker segment before the first scan.
template <class Visit>
void ForEachHeaderSegment(const uint8_t* data, size_t size, Visit visit) {
    size_t pos = 2;
    while (pos < size && data[pos] == 0xFF) {
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos >= size) return;
        const uint8_t marker = data[pos++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || marker == 0x00) return;
        if (size - pos < 2) return;
        const size_t length = size_t(data[pos]) << 8 | data[pos + 1];
        if (length < 2 || length > size - pos) return;
        visit(marker, data + pos + 2, length - 2);
        pos += length;
    }
}

// Appends a segment made of `head` and `tail`; both together fit, as they came from one segment
// or from StripTiffPrivacy.
void AppendSegment(std::vector<uint8_t>& out, uint8_t marker, const uint8_t* head, size_t headSize,
                   const uint8_t* tail, size_t tailSize) {
    const size_t length = 2 + headSize + tailSize;
    out.insert(out.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), head, head + headSize);
    if (tailSize) out.insert(out.end(), tail, tail + tailSize);
}

// A Photoshop APP13 segment (mostly IPTC captions, keywords, credits) without its thumbnails and
// its copies of the Exif and XMP. Nothing when a resource block does not parse.
std::optional<std::vector<uint8_t>> PlainPhotoshopBlocks(const uint8_t* body, size_t size) {
    static constexpr char kId[] = "Photoshop 3.0";
    if (size < sizeof kId || std::memcmp(body, kId, sizeof kId) != 0) return std::nullopt;
    std::vector<uint8_t> kept(body, body + sizeof kId);
    size_t pos = sizeof kId;
    while (pos < size) {
        const size_t start = pos;
        if (size - pos < 7) return std::nullopt;  // signature, id, name length
        const uint16_t id = uint16_t(body[pos + 4] << 8 | body[pos + 5]);
        const size_t name = (size_t(body[pos + 6]) + 2) & ~size_t(1);  // length byte and text, even
        pos += 6;
        if (size - pos < name + 4) return std::nullopt;
        pos += name;
        const size_t data = size_t(body[pos]) << 24 | size_t(body[pos + 1]) << 16 | size_t(body[pos + 2]) << 8 |
                            body[pos + 3];
        pos += 4;
        const size_t padded = data + (data & 1);
        if (size - pos < padded) return std::nullopt;
        pos += padded;
        if (id != 0x0409 && id != 0x040C && id != 0x0422 && id != 0x0423 && id != 0x0424)
            kept.insert(kept.end(), body + start, body + pos);
    }
    return kept;
}

}  // namespace

PixelSize FitLongestEdge(uint32_t width, uint32_t height, uint32_t longest) {
    const uint32_t edge = std::max(width, height);
    if (longest == 0 || edge <= longest) return {width, height};
    auto scaled = [&](uint32_t v) {
        const uint64_t s = (static_cast<uint64_t>(v) * longest + edge / 2) / edge;
        return static_cast<uint32_t>(std::max<uint64_t>(1, s));
    };
    return width >= height ? PixelSize{longest, scaled(height)} : PixelSize{scaled(width), longest};
}

bool ResizeBgra(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride, uint32_t outWidth,
                uint32_t outHeight, PixelBuffer& out) {
    out.clear();
    if (!bgra || width == 0 || height == 0 || outWidth == 0 || outHeight == 0 || stride < size_t(width) * 4 ||
        uint64_t(width) * height > kMaxResizePixels || uint64_t(outWidth) * height > kMaxResizePixels ||
        uint64_t(outWidth) * outHeight > kMaxResizePixels)
        return false;
    // Across first: the rows shrink before the taller pass down the columns.
    const Taps across = MakeTaps(width, outWidth);
    std::vector<float> mid(size_t(outWidth) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bgra + size_t(y) * stride;
        float* dst = mid.data() + size_t(y) * outWidth * 4;
        for (uint32_t x = 0; x < outWidth; ++x) {
            const float* w = &across.weights[x * across.stride];
            const uint8_t* src = row + size_t(across.first[x]) * 4;
            float b = 0, g = 0, r = 0, a = 0;
            for (uint32_t k = 0; k < across.count[x]; ++k, src += 4) {
                const float wa = w[k] * src[3];
                b += wa * src[0];
                g += wa * src[1];
                r += wa * src[2];
                a += wa;
            }
            dst[x * 4 + 0] = b;
            dst[x * 4 + 1] = g;
            dst[x * 4 + 2] = r;
            dst[x * 4 + 3] = a;
        }
    }
    const Taps down = MakeTaps(height, outHeight);
    out.resize(size_t(outWidth) * outHeight * 4);
    std::vector<float> acc(size_t(outWidth) * 4);
    for (uint32_t y = 0; y < outHeight; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &down.weights[y * down.stride];
        for (uint32_t k = 0; k < down.count[y]; ++k) {
            const float* src = mid.data() + size_t(down.first[y] + k) * outWidth * 4;
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * src[i];
        }
        uint8_t* dst = out.data() + size_t(y) * outWidth * 4;
        for (uint32_t x = 0; x < outWidth; ++x) {
            const float a = acc[x * 4 + 3];
            const float alpha = a / 255.0f;
            for (int c = 0; c < 3; ++c) dst[x * 4 + c] = alpha > 1e-6f ? ToByte(acc[x * 4 + c] / a) : 0;
            dst[x * 4 + 3] = ToByte(a);
        }
    }
    return true;
}

bool IsQuarterTurn(int degrees) { return degrees == 90 || degrees == 180 || degrees == 270; }

std::optional<TurnedJpeg> TurnJpeg(const uint8_t* data, size_t size, int orientation, int degrees) {
    if (!IsQuarterTurn(degrees) || !data || size < 4 || size > static_cast<size_t>(~0ul)) return std::nullopt;
    const int op = Compose(UprightOp(orientation), QuarterTurnOp(degrees));
    TurnedJpeg turned;
    // Perfect first: it refuses where a plain transform would leave a partial edge block inside.
    if (!Transform(data, size, op, TJXOPT_PERFECT, turned.bytes)) {
        if (!Transform(data, size, op, TJXOPT_TRIM, turned.bytes)) return std::nullopt;
        turned.trimmed = true;
    }
    // The markers came along; the tag must not turn the picture a second time.
    WriteJpegExifOrientation(turned.bytes.data(), turned.bytes.size(), 1);
    // The thumbnail still shows the picture as it was stored: upright now, it would be sideways.
    DropJpegExifThumbnail(turned.bytes.data(), turned.bytes.size());
    return turned;
}

std::optional<std::vector<uint8_t>> StripJpegPrivacy(const uint8_t* data, size_t size, int orientation) {
    // Everything metadata goes first; what may stay comes back below. The XMP packet stays out
    // whole: it may repeat the location and the serial numbers in several namespaces and forms
    // (attributes, elements, an extension in further segments), which a text edit cannot be sure
    // to catch, and the Exif keeps the date, camera and exposure it would repeat.
    std::optional<std::vector<uint8_t>> stripped = StripJpegMetadata(data, size);
    if (!stripped) return stripped;
    std::vector<uint8_t> back;
    bool exifSeen = false;
    bool exifKept = false;
    ForEachHeaderSegment(data, size, [&](uint8_t marker, const uint8_t* body, size_t bodySize) {
        if (marker == 0xE1 && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            if (exifSeen) return;  // readers take the first; a second only repeats or contradicts it
            exifSeen = true;
            // A damaged structure goes whole; the orientation then comes back alone.
            if (const auto tiff = StripTiffPrivacy(body + 6, bodySize - 6, orientation)) {
                AppendSegment(back, 0xE1, reinterpret_cast<const uint8_t*>("Exif\0\0"), 6, tiff->data(), tiff->size());
                exifKept = true;
            }
        } else if (marker == 0xFE) {
            AppendSegment(back, marker, body, bodySize, nullptr, 0);
        } else if (marker == 0xED) {
            if (const auto blocks = PlainPhotoshopBlocks(body, bodySize))
                AppendSegment(back, marker, blocks->data(), blocks->size(), nullptr, 0);
        }
    });
    if (!exifKept && orientation >= 1 && orientation <= 8) {
        const std::vector<uint8_t> tiff = OrientationOnlyTiff(orientation);
        std::vector<uint8_t> segment;
        AppendSegment(segment, 0xE1, reinterpret_cast<const uint8_t*>("Exif\0\0"), 6, tiff.data(), tiff.size());
        back.insert(back.begin(), segment.begin(), segment.end());
    }
    // After SOI and the JFIF segment, where readers look for Exif.
    size_t at = 2;
    const std::vector<uint8_t>& s = *stripped;
    if (s.size() > 6 && s[2] == 0xFF && s[3] == 0xE0) at = 4 + (size_t(s[4]) << 8 | s[5]);
    stripped->insert(stripped->begin() + static_cast<std::ptrdiff_t>(at), back.begin(), back.end());
    return stripped;
}
