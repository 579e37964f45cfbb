#include "imaging/image_actions_win.h"

#include <shlobj.h>

#include <string>
#include <utility>
#include <vector>

#include "base/job_win.h"
#include "base/log_line.h"
#include "base/notify_win.h"
#include "imaging/codec_win.h"
#include "imaging/output_naming.h"
#include "targets/pickers_win.h"
#include "targets/targets_win.h"

ImageFileWriter imageFileWriter = WriteNewFile;

namespace {

constexpr ULONG kCompressQuality = 60;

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
    // Written as a new file, so an existing file is never replaced and a failed write leaves
    // nothing behind. A name another program took since it was chosen moves on to the next one.
    NewFileOptions options;
    options.nextName = [&](std::wstring& path) {
        if (!MakeOutputPath(input, run.suffix, run.extension, path)) return false;
        LogMessage(L"  Name taken meanwhile, saving %ls to: %ls", run.verb, path.c_str());
        return true;
    };
    const DWORD err = imageFileWriter(output, work.bytes.data(), work.bytes.size(), options);
    work.bytes = {};
    if (err != ERROR_SUCCESS) {
        LogMessage(L"  %ls FAILED for %ls, err=%lu", run.verdict, output.c_str(), err);
        return false;
    }
    LogMessage(L"  %ls success -> %ls", run.verdict, output.c_str());
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, output.c_str(), nullptr);
    return true;
}

void RunImageAction(const ImageRun& run) {
    const std::vector<std::wstring> inputs = GetImageTargets();
    if (inputs.empty()) return;

    const ImageEncoder encoder = FindImageEncoder(run.mimeType, run.params);

    std::vector<FileWork> work(inputs.size());
    std::wstring lastDir;
    size_t written = 0;
    RunOrderedBatch(
        run.shortName, inputs.size(), [&](size_t i) { EncodeOne(run, encoder, inputs[i], work[i]); },
        [&](size_t i) {
            const bool ok = CommitOne(run, inputs[i], work[i]);
            work[i] = {};
            if (!ok) return;
            ++written;
            PathParts parts;
            SplitPathParts(inputs[i], parts);
            lastDir = parts.drive + parts.dir;
        });
    if (!lastDir.empty()) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, lastDir.c_str(), nullptr);
    if (written == 0) ShowNothingWrittenBalloon(run.shortName, inputs.size());
}

}  // namespace

void ExecuteConvert(const std::wstring& format) {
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
        if (QueueActionBehindJob(L"Format Image", [format] { ExecuteConvert(format); })) return;
        const ImageRun run = {L"ExecuteConvert", L"convert", L"Convert", L"Format Image", L"", f.format,
                              f.mimeType, f.flattenAlpha, nullptr};
        RunAsJob([&run] { RunImageAction(run); });
        return;
    }
    LogMessage(L"ExecuteConvert: unknown format \"%ls\"", format.c_str());
}

void ExecuteCompress() {
    if (QueueActionBehindJob(L"Compress", [] { ExecuteCompress(); })) return;
    const QualityParameter quality(kCompressQuality);
    const ImageRun run = {L"ExecuteCompress", L"compress", L"Compress", L"Compress", L"-compressed", L"jpg",
                          L"image/jpeg", true, quality.get()};
    RunAsJob([&run] { RunImageAction(run); });
}

bool QueueActionBehindJob(const wchar_t* shortName, std::function<void()> action) {
    // The files selected when the action was chosen (images and PDFs) are the ones it gets,
    // whatever the wheel holds by the time its turn comes.
    return QueueBehindRunningJob(shortName, [action = std::move(action), chosen = targets, chosenPdfs = selectedPdfs] {
        std::vector<std::wstring> current = std::exchange(targets, chosen);
        std::vector<std::wstring> currentPdfs = std::exchange(selectedPdfs, chosenPdfs);
        action();
        targets = std::move(current);
        selectedPdfs = std::move(currentPdfs);
    });
}
