#include "imaging/image_actions_win.h"

#include <shlobj.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_date_win.h"
#include "base/job_win.h"
#include "base/log_line.h"
#include "base/notify_win.h"
#include "imaging/codec_win.h"
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_codec.h"
#include "imaging/output_naming.h"
#include "pdf/jpeg_strip.h"
#include "targets/pickers_win.h"

ImageFileWriter imageFileWriter = WriteNewFile;

namespace {

constexpr ULONG kCompressQuality = 60;
// A source larger than this is not read whole to be weighed against its re-encode.
constexpr unsigned long long kMaxKeptSourceBytes = 256ull << 20;

// Lives as long as the program: a queued run holds on to it until its turn has come and gone.
const Gdiplus::EncoderParameters* CompressQuality() {
    static const QualityParameter quality(kCompressQuality);
    return quality.get();
}

// What differs between a conversion and a compression run; the per-file pipeline is shared.
struct ImageRun {
    const wchar_t* action;     // first word of the log lines, e.g. "ExecuteConvert"
    const wchar_t* verb;       // "convert" in "  Saving convert to: ..."
    const wchar_t* verdict;    // "Convert" in "  Convert success -> ..."
    const wchar_t* shortName;  // what the tray shows while the run goes on
    const wchar_t* suffix;
    const wchar_t* extension;
    const wchar_t* mimeType;
    bool flattenAlpha;         // JPEG has no transparency: composite over white first
    const Gdiplus::EncoderParameters* params;
    bool neverLarger = false;  // a result not smaller than an upright JPEG source gives way to it
};

void LogEncodeFailure(const ImageRun& run, const wchar_t* output, const EncodeResult& r) {
    if (r.failedAt == EncodeStep::Save)
        LogMessage(L"  %ls FAILED for %ls, status=%d", run.verdict, output, static_cast<int>(r.status));
    else
        LogMessage(L"  %ls FAILED for %ls, hr=0x%08X", run.verdict, output, static_cast<unsigned>(r.hr));
}

// One file's part of a run, made on a worker thread and handed over in input order.
struct FileWork {
    bool opened = false;
    GpStatus flattenStatus = Ok;
    EncodeResult encoded;
    std::vector<uint8_t> bytes;      // the encoded output
};

// A re-encode of a JPEG that was already small comes out larger; the source's own picture, without
// its metadata as for PDF pages, is then the smaller result. A source that needs turning cannot be
// used as it is.
void KeepSmallerSource(const std::wstring& input, std::vector<uint8_t>& encoded) {
    std::vector<uint8_t> source;
    if (ReadWholeFile(input.c_str(), source, kMaxKeptSourceBytes) != ERROR_SUCCESS || encoded.size() < source.size() ||
        !IsJpegSignature(source.data(), source.size()))
        return;
    const int orientation = ReadJpegExifOrientation(source.data(), source.size());
    if (orientation > 1) return;
    std::optional<std::vector<uint8_t>> stripped = StripJpegMetadata(source.data(), source.size());
    if (!stripped || stripped->size() > encoded.size()) return;
    LogMessage(L"  Re-encoded %zu bytes is not smaller than the %zu of %ls: its own picture kept, %zu bytes without metadata",
               encoded.size(), source.size(), input.c_str(), stripped->size());
    encoded = std::move(*stripped);
}

// The slow part of one file, on a worker: decode, stand upright, flatten, encode into memory.
// Only the encoded bytes outlive it.
void EncodeOne(const ImageRun& run, const ImageEncoder& encoder, const std::wstring& input, FileWork& work) {
    LogMessage(L"%ls: Opening %ls", run.action, input.c_str());
    GdipImageHolder image;
    const GpStatus status = OpenImageFile(input.c_str(), image);
    if (status != Ok) {
        LogMessage(L"  Bitmap open failed for %ls, status=%d", input.c_str(), static_cast<int>(status));
        return;
    }
    work.opened = true;
    // Phone photos are stored sideways with a tag saying how to stand them up; the output has no
    // such tag, so the pixels themselves must be turned.
    ApplyOrientation(image.get(), ReadImageOrientation(image.get(), input.c_str()));

    GpImage* source = image.get();
    GdipImageHolder flat;
    if (run.flattenAlpha && HasAlphaChannel(image.get())) {
        UINT width = 0, height = 0;
        GdipGetImageWidth(image.get(), &width);
        GdipGetImageHeight(image.get(), &height);
        work.flattenStatus = FlattenOntoWhite(image.get(), width, height, flat);
        if (work.flattenStatus != Ok) return;
        source = flat.get();
    }
    work.encoded = EncodeImage(source, encoder, work.bytes);
    if (run.neverLarger && work.encoded.ok()) KeepSmallerSource(input, work.bytes);
}

// The rest of one file, on the UI thread in input order: its log lines, a fresh name, the file.
// Returns true when the file was written.
bool CommitOne(const ImageRun& run, const std::wstring& input, FileWork& work) {
    if (!work.opened) return false;
    std::wstring output;
    if (!MakeOutputPath(input, run.suffix, run.extension, output)) {
        LogMessage(L"  No free output name for %ls, skipped", input.c_str());
        return false;
    }
    LogMessage(L"  Saving %ls to: %ls", run.verb, output.c_str());
    if (work.flattenStatus != Ok) {
        LogMessage(L"  %ls FAILED for %ls, status=%d", run.verdict, output.c_str(), static_cast<int>(work.flattenStatus));
        return false;
    }
    if (!work.encoded.ok()) {
        LogEncodeFailure(run, output.c_str(), work.encoded);
        return false;
    }
    return WriteOutputBeside(input, run.suffix, run.extension, run.verb, run.verdict, output, work.bytes);
}

// On the job thread: the files of one run, encoded on the workers and written in input order.
void RunImageAction(const ImageRun& run, const std::vector<std::wstring>& inputs) {
    const ImageEncoder encoder = FindImageEncoder(run.mimeType, run.params);

    std::vector<FileWork> work(inputs.size());
    std::wstring lastDir;
    const BatchOutcome outcome = RunOrderedBatch(
        run.shortName, inputs, [&](size_t i) { EncodeOne(run, encoder, inputs[i], work[i]); },
        [&](size_t i) {
            const bool ok = CommitOne(run, inputs[i], work[i]);
            work[i] = {};
            if (!ok) return false;
            PathParts parts;
            SplitPathParts(inputs[i], parts);
            lastDir = parts.drive + parts.dir;
            return true;
        });
    if (!lastDir.empty()) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, lastDir.c_str(), nullptr);
    PostBatchOutcome(run.shortName, outcome);
}

// On the UI thread: the files are settled now (the picker opens here when none were chosen), and
// the run waits its turn behind any job with them.
void QueueImageAction(const ImageRun& run, std::vector<std::wstring> chosen) {
    std::vector<std::wstring> inputs = ChosenOrPickedImages(std::move(chosen));
    if (inputs.empty()) return;
    QueueJob(run.shortName, [run, inputs = std::move(inputs)] { RunImageAction(run, inputs); });
}

}  // namespace

bool WriteOutputBeside(const std::wstring& input, const std::wstring& suffix, const std::wstring& extension,
                       const wchar_t* verb, const wchar_t* verdict, std::wstring& output, std::vector<uint8_t>& bytes) {
    // Written as a new file, so an existing file is never replaced and a failed write leaves
    // nothing behind. A name another program took since it was chosen moves on to the next one.
    NewFileOptions options;
    options.nextName = [&](std::wstring& path) {
        if (!MakeOutputPath(input, suffix, extension, path)) return false;
        LogMessage(L"  Name taken meanwhile, saving %ls to: %ls", verb, path.c_str());
        return true;
    };
    options.writeTime = WriteTimeToCarry({input});
    const DWORD err = imageFileWriter(output, bytes.data(), bytes.size(), options);
    bytes = {};
    if (err != ERROR_SUCCESS) {
        LogMessage(L"  %ls FAILED for %ls, err=%lu", verdict, output.c_str(), err);
        return false;
    }
    LogMessage(L"  %ls success -> %ls", verdict, output.c_str());
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, output.c_str(), nullptr);
    return true;
}

void ExecuteConvert(const std::wstring& format, std::vector<std::wstring> images) {
    // The format names the extension and the encoder, compared exactly.
    static constexpr struct {
        const wchar_t* format;
        const wchar_t* mimeType;
        bool flattenAlpha;
    } kFormats[] = {
        {L"png", L"image/png", false},
        {L"jpg", L"image/jpeg", true},
        {L"jpeg", L"image/jpeg", true},
        {L"webp", L"image/webp", false},
    };
    for (const auto& f : kFormats) {
        if (format != f.format) continue;
        QueueImageAction({L"ExecuteConvert", L"convert", L"Convert", L"Format Image", L"", f.format, f.mimeType,
                          f.flattenAlpha, nullptr},
                         std::move(images));
        return;
    }
    LogMessage(L"ExecuteConvert: unknown format \"%ls\"", format.c_str());
}

void ExecuteCompress(std::vector<std::wstring> images) {
    QueueImageAction({L"ExecuteCompress", L"compress", L"Compress", L"Compress", L"-compressed", L"jpg", L"image/jpeg",
                      true, CompressQuality(), true},
                     std::move(images));
}
