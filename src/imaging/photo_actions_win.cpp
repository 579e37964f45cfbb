/*
 * Runs resize, quarter turn and privacy strip over a batch of photos. Each Execute function checks
 * its argument and builds a PhotoRun holding a log name, tray word, file-name suffix and per-file
 * function; StartPhotoRun settles the files on the UI thread and queues a job. On the job thread
 * the workers make every PhotoResult in memory, and each is then committed in input order to a
 * free name beside its input. Per file, the photo is read whole and its format found from its
 * first bytes, and a lossless JPEG, PNG or WebP route is tried before the pixels are decoded and
 * re-encoded.
 */
#include "imaging/photo_actions_win.h"

#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <optional>

#include "base/file_date_win.h"
#include "base/job_win.h"
#include "base/log_line.h"
#include "base/new_file_win.h"
#include "base/notify_win.h"
#include "base/text.h"
#include "imaging/chunk_privacy.h"
#include "imaging/codec_win.h"
#include "imaging/exif_orientation.h"
#include "imaging/image_actions_win.h"
#include "imaging/jpeg_codec.h"
#include "imaging/output_naming.h"
#include "imaging/photo_edit.h"
#include "imaging/webp_codec.h"
#include "targets/pickers_win.h"

namespace {

// A photo larger than this is not read whole; no camera writes one.
constexpr unsigned long long kMaxPhotoBytes = 512ull << 20;

enum class PhotoFormat { Jpeg, Png, Webp, Other };

// Decided from the leading bytes only, so the file's extension plays no part here.
PhotoFormat FormatOf(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (IsJpegSignature(bytes.data(), bytes.size())) return PhotoFormat::Jpeg;
    if (IsWebpSignature(bytes.data(), bytes.size())) return PhotoFormat::Webp;
    // The size test comes first so std::equal never reads past the end of a short file.
    if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) return PhotoFormat::Png;
    return PhotoFormat::Other;
}

// A format that is kept keeps the input's own extension (".jpeg" stays ".jpeg"); others become PNG.
std::wstring ExtensionFor(const std::wstring& input, PhotoFormat format) {
    if (format == PhotoFormat::Other) return L"png";
    PathParts parts;
    // A name ending in a bare dot is skipped by ext.size() > 1. IMG.JPEG gives JPEG, while IMG and
    // IMG. fall through to the format's usual extension.
    if (SplitPathParts(input, parts) && parts.ext.size() > 1) return parts.ext.substr(1);
    return format == PhotoFormat::Jpeg ? L"jpg" : format == PhotoFormat::Webp ? L"webp" : L"png";
}

ImageEncoder EncoderFor(PhotoFormat format) {
    switch (format) {
    case PhotoFormat::Jpeg: return FindImageEncoder(L"image/jpeg", nullptr);  // libjpeg-turbo at 85
    case PhotoFormat::Webp: return FindImageEncoder(L"image/webp", nullptr);  // libwebp at 85
    // Png and Other both land here, matching the png that ExtensionFor gives for Other.
    default: return FindImageEncoder(L"image/png", nullptr);
    }
}

bool ReadPhoto(const std::wstring& input, std::vector<uint8_t>& bytes) {
    // kMaxPhotoBytes is handed to ReadWholeFile as its size limit. Any error code is logged and
    // the file yields an empty result.
    const DWORD err = ReadWholeFile(input.c_str(), bytes, kMaxPhotoBytes);
    if (err == ERROR_SUCCESS) return true;
    LogMessage(L"  Read failed for %ls, err=%lu", input.c_str(), err);
    return false;
}

// Decoded and stood upright, its orientation tag gone.
bool OpenUpright(const std::wstring& input, GdipImageHolder& image) {
    const GpStatus status = OpenImageFile(input.c_str(), image);
    if (status != Ok) {
        LogMessage(L"  Bitmap open failed for %ls, status=%d", input.c_str(), static_cast<int>(status));
        return false;
    }
    // From here on the image's width and height are the upright ones, which ResizePhoto measures.
    ApplyOrientation(image.get(), ReadImageOrientation(image.get(), input.c_str()));
    return true;
}

// On failure ok stays false and the bytes are cleared, so CommitPhoto writes nothing for this
// file.
PhotoResult Encode(GpImage* image, PhotoFormat format, const std::wstring& input) {
    PhotoResult result;
    const EncodeResult encoded = EncodeImage(image, EncoderFor(format), result.bytes);
    if (!encoded.ok()) {
        LogMessage(L"  Encode failed for %ls, status=%d, hr=0x%08X", input.c_str(), static_cast<int>(encoded.status),
                   static_cast<unsigned>(encoded.hr));
        result.bytes.clear();
        return result;
    }
    result.ok = true;
    result.extension = ExtensionFor(input, format);
    return result;
}

// A result whose bytes are made already.
PhotoResult Made(std::vector<uint8_t>&& bytes, std::wstring extension) {
    PhotoResult result;
    result.ok = true;
    result.bytes = std::move(bytes);
    result.extension = std::move(extension);
    return result;
}

// The photo's own bytes, under its own extension.
PhotoResult Unchanged(std::vector<uint8_t>&& bytes, const std::wstring& input, PhotoFormat format) {
    // Differs from ExtensionFor only for an Other format: these bytes are not re-encoded, so they
    // keep the input's extension instead of becoming png.
    PathParts parts;
    return Made(std::move(bytes), SplitPathParts(input, parts) && parts.ext.size() > 1 ? parts.ext.substr(1)
                                                                                        : ExtensionFor(input, format));
}

// What a run does per file and how it names and reports what it made.
struct PhotoRun {
    const wchar_t* action;     // first word of the log lines
    const wchar_t* shortName;  // the tray's word for it, also the balloons'
    const wchar_t* verb;       // "resize" in "  Saving resize to: ..."
    std::wstring suffix;
    std::function<PhotoResult(const std::wstring&)> make;
};

// Returns false for a failed make, for no free name, or for a failed write. The name is chosen
// here at commit time, so the existence test sees the disk as it is then.
bool CommitPhoto(const PhotoRun& run, const std::wstring& input, PhotoResult& result) {
    if (!result.ok) return false;
    std::wstring output;
    if (!MakeOutputPath(input, run.suffix, result.extension, output)) {
        LogMessage(L"  No free output name for %ls, skipped", input.c_str());
        return false;
    }
    LogMessage(L"  Saving %ls to: %ls", run.verb, output.c_str());
    // The extension is moved out before the reset below, which empties result and frees its bytes
    // once written rather than at the end of the batch.
    const std::wstring extension = std::move(result.extension);
    const bool written = WriteOutputBeside(input, run.suffix, extension, run.verb, run.action, output, result.bytes);
    result = {};
    return written;
}

// On the job thread: the photos worked on by the workers and written in input order.
void RunPhotoAction(const PhotoRun& run, const std::vector<std::wstring>& inputs) {
    // One slot per input: each worker fills only its own index, and the commit step reads that
    // same index.
    std::vector<PhotoResult> results(inputs.size());
    std::wstring lastDir;
    const BatchOutcome outcome = RunOrderedBatch(
        run.shortName, inputs,
        [&](size_t i) {
            LogMessage(L"%ls: Opening %ls", run.action, inputs[i].c_str());
            results[i] = run.make(inputs[i]);
        },
        [&](size_t i) {
            if (!CommitPhoto(run, inputs[i], results[i])) return false;
            PathParts parts;
            // Only committed files count, so lastDir ends as the folder of the last committed
            // input, the one folder that gets the shell's update notice.
            if (SplitPathParts(inputs[i], parts)) lastDir = parts.drive + parts.dir;
            return true;
        });
    // Skipped when no file was committed.
    if (!lastDir.empty()) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, lastDir.c_str(), nullptr);
    PostBatchOutcome(run.shortName, outcome);
}

// On the UI thread: the files are settled now (the picker opens here when none were chosen), and
// the run waits its turn behind any job with them.
void StartPhotoRun(PhotoRun run, std::vector<std::wstring> chosen) {
    std::vector<std::wstring> inputs = ChosenOrPickedImages(std::move(chosen));
    if (inputs.empty()) return;
    // Read before the capture moves run, since the order in which the two arguments are evaluated
    // is unspecified.
    const wchar_t* shortName = run.shortName;
    QueueJob(shortName, [run = std::move(run), inputs = std::move(inputs)] { RunPhotoAction(run, inputs); });
}

}  // namespace

PhotoResult ResizePhoto(const std::wstring& input, uint32_t longest) {
    std::vector<uint8_t> bytes;
    if (!ReadPhoto(input, bytes)) return {};
    const PhotoFormat format = FormatOf(bytes);
    GdipImageHolder image;
    // Decoded from the path. The bytes read above serve only to find the format and as the copy
    // when no resize is needed.
    if (!OpenUpright(input, image)) return {};
    UINT width = 0, height = 0;
    GdipGetImageWidth(image.get(), &width);
    GdipGetImageHeight(image.get(), &height);
    // Example: 4000x3000 with longest 1600 gives height (3000*1600 + 2000)/4000 = 1200, so
    // 1600x1200; an edge already at most 1600 comes back unchanged.
    const PixelSize size = FitLongestEdge(width, height, longest);
    if (size.width == width && size.height == height) {
        LogMessage(L"  %ux%u is not larger than %u: copied as it is", width, height, longest);
        // The original bytes are returned untouched, orientation tag included, since the picture
        // is no larger than asked.
        return Unchanged(std::move(bytes), input, format);
    }
    // Releases the file's bytes before the pixel buffers below are allocated.
    bytes = {};
    LogMessage(L"  %ux%u -> %ux%u", width, height, size.width, size.height);
    // Asked before the image is released, and passed on so the small bitmap is made with or
    // without alpha like the original.
    const bool alpha = HasAlphaChannel(image.get());
    auto* bitmap = static_cast<GpBitmap*>(image.get());
    Gdiplus::Rect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data = {};
    // PixelFormat32bppARGB lays each pixel out in memory as B, G, R, A bytes, the order ResizeBgra
    // reads.
    GpStatus status = GdipBitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data);
    if (status != Ok) {
        LogMessage(L"  Pixels unreadable for %ls, status=%d", input.c_str(), static_cast<int>(status));
        return {};
    }
    PixelBuffer resized;
    // A null scan line or a stride that is not positive counts as failure, since ResizeBgra walks
    // the rows forward from Scan0 with an unsigned stride.
    const bool ok = data.Scan0 && data.Stride > 0 &&
                    ResizeBgra(static_cast<const uint8_t*>(data.Scan0), width, height, static_cast<size_t>(data.Stride),
                               size.width, size.height, resized);
    GdipBitmapUnlockBits(bitmap, &data);
    // The full-size bitmap is freed before the small one is built, so both are never held at once.
    image.reset();
    if (!ok) {
        LogMessage(L"  Resize failed for %ls", input.c_str());
        return {};
    }
    GdipImageHolder small;
    status = BitmapFromBgra(resized.data(), size.width, size.height, alpha, small);
    if (status != Ok) {
        LogMessage(L"  Bitmap of the resized picture failed, status=%d", static_cast<int>(status));
        return {};
    }
    // Re-encoded in the photo's own format; Other comes out as PNG.
    return Encode(small.get(), format, input);
}

PhotoResult RotatePhoto(const std::wstring& input, int degrees) {
    std::vector<uint8_t> bytes;
    if (!ReadPhoto(input, bytes)) return {};
    const PhotoFormat format = FormatOf(bytes);
    // Only JPEGs try the lossless route. The turn is combined with the stored orientation, so the
    // result is upright, turned by degrees, with its tag at 1.
    if (format == PhotoFormat::Jpeg) {
        const int orientation = ReadJpegExifOrientation(bytes.data(), bytes.size());
        if (std::optional<TurnedJpeg> turned = TurnJpeg(bytes.data(), bytes.size(), orientation, degrees)) {
            if (turned->trimmed)
                LogMessage(L"  %ls cannot turn perfectly: the partial blocks at its edge were trimmed off", input.c_str());
            else
                LogMessage(L"  Turned without re-encoding (orientation %d, %d degrees)", orientation, degrees);
            // Still a JPEG under the input's extension; its pixels were never decoded.
            return Made(std::move(turned->bytes), ExtensionFor(input, format));
        }
        // Falls through to decode, turn and re-encode the pixels in JPEG.
        LogMessage(L"  Lossless turn refused for %ls: turning its pixels", input.c_str());
    }
    bytes = {};
    GdipImageHolder image;
    if (!OpenUpright(input, image)) return {};
    // ExecuteRotate passes only 90, 180 or 270, so the last branch stands for 270.
    const Gdiplus::RotateFlipType turn = degrees == 90    ? Gdiplus::Rotate90FlipNone
                                         : degrees == 180 ? Gdiplus::Rotate180FlipNone
                                                          : Gdiplus::Rotate270FlipNone;
    // Runs after OpenUpright, so the turn applies to the upright picture, matching the JPEG
    // route's result.
    const GpStatus status = GdipImageRotateFlip(image.get(), turn);
    if (status != Ok) {
        LogMessage(L"  RotateFlip failed for %ls, status=%d", input.c_str(), static_cast<int>(status));
        return {};
    }
    return Encode(image.get(), format, input);
}

PhotoResult StripPhoto(const std::wstring& input) {
    std::vector<uint8_t> bytes;
    if (!ReadPhoto(input, bytes)) return {};
    const PhotoFormat format = FormatOf(bytes);
    // The orientation is handed on so the stripped file still stands the picture the same way.
    if (format == PhotoFormat::Jpeg) {
        const int orientation = ReadJpegExifOrientation(bytes.data(), bytes.size());
        if (std::optional<std::vector<uint8_t>> stripped = StripJpegPrivacy(bytes.data(), bytes.size(), orientation)) {
            LogMessage(L"  Location, serial numbers and thumbnail left out: %zu -> %zu bytes, orientation %d kept",
                       bytes.size(), stripped->size(), orientation);
            return Made(std::move(*stripped), ExtensionFor(input, format));
        }
        LogMessage(L"  %ls is no whole JPEG: its pixels are written afresh", input.c_str());
    } else if (format == PhotoFormat::Png || format == PhotoFormat::Webp) {
        const bool png = format == PhotoFormat::Png;
        if (std::optional<std::vector<uint8_t>> stripped =
                png ? StripPngPrivacy(bytes.data(), bytes.size()) : StripWebpPrivacy(bytes.data(), bytes.size())) {
            LogMessage(L"  Location, serial numbers, thumbnail and XMP left out: %zu -> %zu bytes, colour profile and "
                       L"pixels kept",
                       bytes.size(), stripped->size());
            return Made(std::move(*stripped), ExtensionFor(input, format));
        }
        LogMessage(L"  %ls is no whole %ls: its pixels are written afresh", input.c_str(), png ? L"PNG" : L"WebP");
    }
    // Other formats: the pixels, upright, in a file that carries no metadata at all.
    bytes = {};
    // Also reached when a JPEG, PNG or WebP would not parse: it is re-encoded in its own format.
    GdipImageHolder image;
    if (!OpenUpright(input, image)) return {};
    // Every property goes, the orientation tag among them, which is harmless once OpenUpright has
    // stood the picture upright.
    RemoveAllProperties(image.get());
    return Encode(image.get(), format, input);
}

void ExecuteResize(const std::wstring& longestEdge, std::vector<std::wstring> images) {
    // Text that is no number gives 0, which the range test rejects.
    const unsigned long longest = std::wcstoul(longestEdge.c_str(), nullptr, 10);
    if (longest < 1 || longest > kMaxResizeEdge) {
        LogMessage(L"ExecuteResize: longest edge \"%ls\" is outside 1..%u", longestEdge.c_str(), kMaxResizeEdge);
        return;
    }
    // Example: 1600 gives the suffix -1600px, so IMG.jpg becomes IMG-1600px.jpg, or
    // IMG-1600px-1.jpg when that name is taken.
    PhotoRun run{L"ExecuteResize", L"Ubah Ukuran", L"resize", L"-" + std::to_wstring(longest) + L"px",
                 [longest](const std::wstring& input) { return ResizePhoto(input, static_cast<uint32_t>(longest)); }};
    StartPhotoRun(std::move(run), std::move(images));
}

void ExecuteRotate(const std::wstring& degrees, std::vector<std::wstring> images) {
    // Text that is no number gives 0, which is no quarter turn.
    const int turn = static_cast<int>(std::wcstol(degrees.c_str(), nullptr, 10));
    if (!IsQuarterTurn(turn)) {
        LogMessage(L"ExecuteRotate: \"%ls\" is no quarter turn", degrees.c_str());
        return;
    }
    // Each result is named with -rotated whatever the angle, so the angle is told apart only in
    // the log lines.
    PhotoRun run{L"ExecuteRotate", L"Putar", L"rotate", L"-rotated",
                 [turn](const std::wstring& input) { return RotatePhoto(input, turn); }};
    StartPhotoRun(std::move(run), std::move(images));
}

void ExecuteStrip(std::vector<std::wstring> images) {
    // StripPhoto already takes just the path, so it goes into make as it is.
    PhotoRun run{L"ExecuteStrip", L"Hapus Lokasi", L"strip", L"-stripped", StripPhoto};
    StartPhotoRun(std::move(run), std::move(images));
}
