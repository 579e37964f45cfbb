#include "imaging/exif_privacy.h"

#include "imaging/exif_orientation.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kInteropIfdTag = 0xA005;
constexpr uint16_t kTypeIfd = 13;

// Tags that go with the private parts, or whose values are offsets to data the new structure does
// not carry, so they would point at nothing.
constexpr uint16_t kDroppedTags[] = {
    0x8825,                          // the GPS IFD: the location
    0xA431, 0xA435, 0xC62F, 0xFDE9,  // body, lens and camera serial numbers
    // The maker note: its layout is each maker's own and often holds the serial number, and its
    // inner offsets count from places a rewrite moves, so it cannot be kept reliably.
    0x927C,
    0xEA1D,                                                   // the maker note's offset correction
    0x0111, 0x0117, 0x0144, 0x0145, 0x014A, 0x0201, 0x0202,  // strips, tiles, sub-IFDs, a JPEG
    0x02BC,                                                   // XMP, which may repeat the location
};

void Put16(uint8_t* p, uint16_t v, bool big) {
    p[big ? 0 : 1] = uint8_t(v >> 8);
    p[big ? 1 : 0] = uint8_t(v);
}

void Put32(uint8_t* p, uint32_t v, bool big) {
    Put16(p + (big ? 0 : 2), uint16_t(v >> 16), big);
    Put16(p + (big ? 2 : 0), uint16_t(v), big);
}

// Bytes per value of each TIFF type; 0 for a type whose size is unknown.
size_t TypeSize(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case kTypeIfd: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// One kept entry; its value is copied as the source holds it, already in the right byte order.
struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    const uint8_t* value = nullptr;
    size_t size = 0;
};
using Ifd = std::vector<Entry>;

struct Source {
    const uint8_t* tiff;
    size_t size;
    bool big;
};

// The kept entries of the IFD at `offset`, in tag order; nothing when it or a kept value lies
// outside the bytes.
std::optional<Ifd> ReadIfd(const Source& s, uint32_t offset) {
    if (offset > s.size || s.size - offset < 2) return std::nullopt;
    const uint16_t count = TiffU16(s.tiff + offset, s.big);
    if ((s.size - offset - 2) / kTiffEntrySize < count) return std::nullopt;
    Ifd ifd;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = s.tiff + offset + 2 + size_t(i) * kTiffEntrySize;
        Entry entry{TiffU16(e, s.big), TiffU16(e + 2, s.big), TiffU32(e + 4, s.big), e + 8, 0};
        if (std::find(std::begin(kDroppedTags), std::end(kDroppedTags), entry.tag) != std::end(kDroppedTags)) continue;
        const size_t unit = TypeSize(entry.type);
        if (unit == 0) continue;  // how many bytes it holds cannot be known
        const uint64_t bytes = uint64_t(unit) * entry.count;
        if (bytes > 4) {
            const uint32_t at = TiffU32(e + 8, s.big);
            if (at > s.size || s.size - at < bytes) return std::nullopt;
            entry.value = s.tiff + at;
        }
        entry.size = static_cast<size_t>(bytes);
        ifd.push_back(entry);
    }
    // Readers look entries up in ascending tag order.
    std::stable_sort(ifd.begin(), ifd.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return ifd;
}

// Keeps only the first pointer to the IFD this one leads to (`child`, 0 for none) and no pointer
// that belongs elsewhere; the offset it held is read before it is rewritten.
std::optional<uint32_t> TakeChild(Ifd& ifd, uint16_t child, bool big, bool& damaged) {
    std::optional<uint32_t> offset;
    std::erase_if(ifd, [&](const Entry& e) {
        if (e.tag != kExifIfdTag && e.tag != kInteropIfdTag) return false;
        if (e.tag != child || offset) return true;
        if ((e.type != kTiffTypeLong && e.type != kTypeIfd) || e.count != 1) damaged = true;
        else offset = TiffU32(e.value, big);
        return damaged;
    });
    return offset;
}

// Appends `ifd` with its values longer than four bytes, each at an even offset, and no next IFD.
// Where the pointer to `child` goes is left for the caller to fill. False when the structure grows
// beyond what a segment holds.
bool WriteIfd(std::vector<uint8_t>& out, const Ifd& ifd, uint16_t child, bool big, size_t& childSlot) {
    const size_t start = out.size();
    out.resize(start + 2 + ifd.size() * kTiffEntrySize + 4, 0);
    Put16(out.data() + start, uint16_t(ifd.size()), big);
    for (size_t i = 0; i < ifd.size() && out.size() <= kMaxExifTiff; ++i) {
        const Entry& e = ifd[i];
        const size_t at = start + 2 + i * kTiffEntrySize;
        Put16(out.data() + at, e.tag, big);
        Put16(out.data() + at + 2, e.tag == child ? kTiffTypeLong : e.type, big);
        Put32(out.data() + at + 4, e.tag == child ? 1 : e.count, big);
        if (e.tag == child) {
            childSlot = at + 8;
        } else if (e.size <= 4) {
            std::memcpy(out.data() + at + 8, e.value, e.size);
        } else {
            if (out.size() % 2) out.push_back(0);
            Put32(out.data() + at + 8, uint32_t(out.size()), big);
            out.insert(out.end(), e.value, e.value + e.size);
        }
    }
    return out.size() <= kMaxExifTiff;
}

}  // namespace

std::optional<std::vector<uint8_t>> StripTiffPrivacy(const uint8_t* tiff, size_t size, int orientation) {
    const std::optional<bool> order = TiffBigEndian(tiff, size);
    if (!order) return std::nullopt;
    const bool big = *order;
    const Source source{tiff, size, big};

    // IFD0 -> Exif IFD -> Interop IFD, at most one each: a chain that loops cannot hold us. IFD1,
    // the thumbnail's, is never followed.
    Ifd ifds[3];
    const uint16_t children[3] = {kExifIfdTag, kInteropIfdTag, 0};
    size_t depth = 0;
    std::optional<uint32_t> next = TiffU32(tiff + 4, big);
    bool damaged = false;
    for (; next && depth < 3; ++depth) {
        std::optional<Ifd> ifd = ReadIfd(source, *next);
        if (!ifd) return std::nullopt;
        ifds[depth] = std::move(*ifd);
        next = TakeChild(ifds[depth], children[depth], big, damaged);
        if (damaged) return std::nullopt;
    }

    uint8_t turn[4] = {};
    if (orientation >= 1 && orientation <= 8) {
        Put16(turn, uint16_t(orientation), big);
        Ifd& ifd0 = ifds[0];
        std::erase_if(ifd0, [](const Entry& e) { return e.tag == kTiffOrientationTag; });
        const auto at = std::find_if(ifd0.begin(), ifd0.end(), [](const Entry& e) { return e.tag > kTiffOrientationTag; });
        ifd0.insert(at, Entry{kTiffOrientationTag, kTiffTypeShort, 1, turn, 2});
    }

    std::vector<uint8_t> out(8, 0);
    out[0] = out[1] = big ? 'M' : 'I';
    Put16(out.data() + 2, 42, big);
    Put32(out.data() + 4, 8, big);
    size_t pointer = 0;  // where the previous IFD's pointer to this one goes
    for (size_t i = 0; i < depth; ++i) {
        if (out.size() % 2) out.push_back(0);
        if (pointer) Put32(out.data() + pointer, uint32_t(out.size()), big);
        pointer = 0;
        if (!WriteIfd(out, ifds[i], children[i], big, pointer)) return std::nullopt;
    }
    return out;
}

std::vector<uint8_t> OrientationOnlyTiff(int orientation) {
    return {'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // big-endian, IFD0 at 8
            0x00, 0x01,                                      // one entry
            0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,  // Orientation, SHORT, count 1
            0x00, static_cast<uint8_t>(orientation), 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00};                         // no IFD1: no thumbnail
}

std::optional<std::vector<uint8_t>> StripTiffPrivacyOrOrientation(const uint8_t* tiff, size_t size) {
    if (auto stripped = StripTiffPrivacy(tiff, size, 0)) return stripped;
    const int orientation = ReadTiffOrientation(tiff, size);
    if (orientation < 1) return std::nullopt;
    return OrientationOnlyTiff(orientation);
}
