#include "pdf/pdf_actions_win.h"

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <new>

#include "base/file_date_win.h"
#include "base/job_win.h"
#include "base/file_paths.h"
#include "base/log_line.h"
#include "base/notify_win.h"
#include "base/text.h"
#include "base/win_handles.h"
#include "imaging/codec_win.h"
#include "imaging/exif_orientation.h"
#include "imaging/image_actions_win.h"
#include "imaging/output_naming.h"
#include "pdf/jpeg_strip.h"
#include "pdf/jpeg_upright.h"
#include "pdf/pdf_extract.h"
#include "pdf/pdf_split.h"
#include "targets/file_pick.h"
#include "targets/pickers_win.h"

PageFileWriter pageFileWriter = WriteStreamedFile;

namespace {

constexpr ULONG kPdfJpegQuality = 85;
// A JPEG larger than this is decoded like any other picture instead of being held whole.
constexpr unsigned long long kMaxPassThroughJpegBytes = 1ull << 30;

void AnnounceCreated(const wchar_t* path) {
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, path, nullptr);
}

void AnnounceFolderOf(const PathParts& parts) {
    const std::wstring folder = parts.drive + parts.dir;
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folder.c_str(), nullptr);
}

// Decodes a candidate page from memory only to confirm it and learn its size.
std::optional<JpegDimensions> DecodeJpegDimensions(const uint8_t* data, size_t size) {
    // A segment running past the end would make the decoder seek beyond the memory stream, and
    // Wine's stream then reads outside its block.
    if (!JpegSegmentsFit(data, size)) return std::nullopt;
    ScopedGlobal block(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!block) return std::nullopt;
    {
        ScopedGlobalLock lock(block.get());
        if (!lock.get()) return std::nullopt;
        std::memcpy(lock.get(), data, size);
    }
    ComPtr<IStream> stream;
    const HRESULT hr = CreateStreamOnHGlobal(block.get(), TRUE, stream.put());
    if (FAILED(hr) || !stream) return std::nullopt;
    block.release();  // the stream frees it when released

    GpBitmap* bitmap = nullptr;
    const GpStatus status = GdipCreateBitmapFromStream(stream.get(), &bitmap);
    GdipImageHolder image(bitmap);  // goes before the stream it reads from
    if (status != Ok || !image) return std::nullopt;
    UINT width = 0, height = 0;
    GdipGetImageWidth(image.get(), &width);
    GdipGetImageHeight(image.get(), &height);
    if (width == 0 || height == 0) return std::nullopt;
    return JpegDimensions{width, height};
}

using ScopedMapping = ScopedNullHandle<HANDLE, &CloseHandle>;
using ScopedView = ScopedNullHandle<void*, &UnmapViewOfFile>;

// Opens a PDF for reading; logs and returns an empty handle when it cannot or when it is empty.
ScopedHandle OpenPdfFile(const wchar_t* path, unsigned long long& size) {
    ScopedHandle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        LogMessage(L"  ExecutePdfSplit: Failed to open file, err=%lu", GetLastError());
        return ScopedHandle();
    }
    LARGE_INTEGER fileSize = {};
    if (!GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart <= 0) {
        LogMessage(L"  ExecutePdfSplit: Invalid file size");
        return ScopedHandle();
    }
    size = static_cast<unsigned long long>(fileSize.QuadPart);
    return file;
}

// Writes image `number` of the PDF whose page names derive from `basePath`; true when the file
// was created and written whole. `describe` logs what went into the file, given its size.
bool WritePageFile(const std::wstring& basePath, size_t number, const wchar_t* extension, const ImageProducer& produce,
                   const std::function<void(size_t bytes)>& describe) {
    std::wstring outPath;
    if (!MakeOutputPath(basePath, PageSuffix(number), extension, outPath)) {
        LogMessage(L"  ExecutePdfSplit: No free file name for page %zu of %ls", number, basePath.c_str());
        return false;
    }
    size_t bytes = 0;
    // A cancel stops the page between two chunks; the writer then removes what it had written.
    const ImageProducer counted = [&](const ChunkSink& sink) {
        return produce([&](const uint8_t* data, size_t size) {
            if (JobCancelled()) return false;
            bytes += size;
            return sink(data, size);
        });
    };
    // A name another program took while the page was written moves on to the next free one.
    NewFileOptions options;
    options.nextName = [&](std::wstring& path) {
        if (!MakeOutputPath(basePath, PageSuffix(number), extension, path)) return false;
        LogMessage(L"  ExecutePdfSplit: Name taken meanwhile, writing to %ls", path.c_str());
        return true;
    };
    const DWORD err = pageFileWriter(outPath, counted, options);
    if (err != 0 && JobCancelled()) {
        LogMessage(L"  ExecutePdfSplit: Cancelled while writing %ls; the page was not kept", outPath.c_str());
        return false;
    }
    if (err != 0) {
        LogMessage(L"  ExecutePdfSplit: Write FAILED for %ls, err=%lu", outPath.c_str(), err);
        return false;
    }
    describe(bytes);
    AnnounceCreated(outPath.c_str());
    LogMessage(L"  ExecutePdfSplit: Created image %ls", outPath.c_str());
    return true;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring wide;
    Utf8ToWide(text, wide);
    return wide;
}

// The byte scan, for files the PDF library cannot open at all; the file is mapped, not read, so
// its size costs address space only. Returns the pages found.
size_t ScanPdfBytes(HANDLE file, unsigned long long size, const std::wstring& basePath, SplitTally& tally) {
    if (size > static_cast<unsigned long long>(SIZE_MAX)) return 0;
    ScopedMapping mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) {
        LogMessage(L"  ExecutePdfSplit: CreateFileMappingW failed, err=%lu", GetLastError());
        return 0;
    }
    ScopedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) {
        LogMessage(L"  ExecutePdfSplit: MapViewOfFile failed, err=%lu", GetLastError());
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(view.get());
    // Each page goes to its file as soon as it is confirmed: no copy of the pages is kept.
    const auto onPage = [&](size_t pageNumber, const JpegStreamView& page) {
        if (JobCancelled()) return;
        LogMessage(L"  ExecutePdfSplit: Valid JPEG extracted #%zu (%ux%u, %zu bytes)", pageNumber, page.width,
                   page.height, page.size);
        const ImageProducer produce = [&page](const ChunkSink& sink) { return sink(page.data, page.size); };
        if (WritePageFile(basePath, pageNumber, L"jpg", produce, [](size_t) {})) ++tally.pagesWritten;
    };
    // Once cancelled, no candidate is decoded any more: the rest of the scan is a quick walk.
    const auto decode = [](const uint8_t* data, size_t size) -> std::optional<JpegDimensions> {
        if (JobCancelled()) return std::nullopt;
        return DecodeJpegDimensions(data, size);
    };
    return ForEachJpegStream(bytes, static_cast<size_t>(size), decode, onPage);
}

void SplitPdfFile(const std::wstring& path, SplitTally& tally) {
    LogMessage(L"ExecutePdfSplit: Processing %ls", path.c_str());
    PathParts parts;
    if (!SplitPathParts(path, parts)) {
        LogMessage(L"  ExecutePdfSplit: Path too long to name pages after: %ls", path.c_str());
        ++tally.unreadable;
        return;
    }
    const std::wstring basePath = parts.drive + parts.dir + SplitBaseName(parts.stem) + L".pdf";
    unsigned long long size = 0;
    ScopedHandle file = OpenPdfFile(path.c_str(), size);
    if (!file) {
        ++tally.unreadable;
        return;
    }

    // The library reads through a C stream over our own handle: the path never has to survive a
    // trip through a narrow code page. The stream owns a duplicate, so our handle stays ours.
    PdfExtractReport report;
    {
        HANDLE dup = nullptr;
        std::FILE* stream = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), file.get(), GetCurrentProcess(), &dup, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(dup), _O_RDONLY | _O_BINARY);
            stream = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
            if (!stream && fd >= 0) _close(fd);
            if (fd < 0) CloseHandle(dup);
        }
        // The library reads 10 KB at a time; a large buffer saves most of the system calls.
        if (stream) setvbuf(stream, nullptr, _IOFBF, kFileBufferBytes);
        if (!stream) {
            LogMessage(L"  ExecutePdfSplit: Failed to open file, err=%lu", GetLastError());
            ++tally.unreadable;
            return;
        }
        PdfExtractHooks hooks;
        hooks.makeFile = [&](const PdfPageImage& image, const ImageProducer& produce) {
            if (JobCancelled()) return false;  // the remaining pages are passed over unread
            const bool jpeg = image.kind == ExtractedKind::Jpeg;
            return WritePageFile(basePath, image.number, jpeg ? L"jpg" : L"png", produce, [&](size_t bytes) {
                if (jpeg) {
                    LogMessage(L"  ExecutePdfSplit: Valid JPEG extracted #%zu (%ux%u, %zu bytes)", image.number,
                               image.width, image.height, bytes);
                } else {
                    LogMessage(L"  ExecutePdfSplit: Lossless image #%zu as PNG (%ux%u, %zu bytes)", image.number,
                               image.width, image.height, bytes);
                }
            });
        };
        hooks.onSkipped = [](const SkippedImage& skipped) {
            LogMessage(L"  ExecutePdfSplit: Image on page %zu skipped: filter %ls, colour space %ls (%ls)",
                       skipped.pdfPage, FromUtf8(skipped.filter).c_str(), FromUtf8(skipped.colorSpace).c_str(),
                       FromUtf8(skipped.reason).c_str());
        };
        hooks.onProblem = [](const std::string& text) {
            LogMessage(L"  ExecutePdfSplit: Damaged part left out: %ls", FromUtf8(text).c_str());
        };
        report = ExtractPdfImages(stream, WideToUtf8(path), hooks);
        std::fclose(stream);
    }

    size_t found = report.imagesFound;
    tally.pagesWritten += report.imagesWritten;
    switch (report.status) {
    case PdfOpenStatus::Opened:
        break;
    case PdfOpenStatus::NeedsPassword:
        LogMessage(L"  ExecutePdfSplit: %ls needs a password; skipped", path.c_str());
        PostBalloon(L"PDF Split", L"PDF ini dilindungi kata sandi dan tidak dapat di-unmerge.");
        ++tally.locked;
        return;
    case PdfOpenStatus::NotReadable:
        LogMessage(L"  ExecutePdfSplit: Not readable as a PDF (%ls); scanning its bytes for JPEG streams",
                   FromUtf8(report.openError).c_str());
        found = ScanPdfBytes(file.get(), size, basePath, tally);
        break;
    }
    if (found == 0 && !JobCancelled()) {
        LogMessage(L"ExecutePdfSplit: No valid JPEG image pages found in %ls", path.c_str());
        PostBalloon(L"PDF Split", L"Tidak ditemukan halaman gambar yang dapat di-unmerge pada file ini.");
        ++tally.withoutPages;
        return;
    }
    AnnounceFolderOf(parts);
    tally.pagesFound += found;
}

// A JPEG goes into the PDF as it is, less its metadata, or turned upright losslessly: no decoding
// and no second compression, so the page shows exactly the photo's pixels and the split gives back
// these bytes. Nothing when the file is no such JPEG (another format, a size a lossless turn cannot
// take, a coding the page cannot state): then it is decoded and encoded like any other picture.
std::optional<PageImage> PassThroughJpegPage(const wchar_t* path) {
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, bytes, kMaxPassThroughJpegBytes) != ERROR_SUCCESS) return std::nullopt;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return std::nullopt;
    // A sideways photo is turned by moving its blocks, where its size allows that exactly.
    const int orientation = ReadJpegExifOrientation(bytes.data(), bytes.size());
    const size_t fileSize = bytes.size();
    std::optional<std::vector<uint8_t>> stripped;
    if (orientation > 1) {
        stripped = TurnJpegUpright(bytes.data(), bytes.size(), orientation);
    } else if (const std::optional<size_t> kept = StripJpegMetadataInPlace(bytes.data(), bytes.size())) {
        // In the file's own buffer: a photo is never held twice.
        bytes.resize(*kept);
        stripped = std::move(bytes);
    }
    if (!stripped) return std::nullopt;
    const std::optional<JpegFrameInfo> frame = ReadJpegFrameInfo(stripped->data(), stripped->size());
    if (!frame) return std::nullopt;
    PageImage page;
    page.width = frame->width;
    page.height = frame->height;
    page.jpeg = std::move(*stripped);
    SetPageSize(page);
    if (CheckPageImage(page) != PageRefusal::None) return std::nullopt;
    if (orientation > 1) {
        LogMessage(L"  ExecutePdf: JPEG turned upright without re-encoding (orientation %d)", orientation);
    } else {
        LogMessage(L"  ExecutePdf: JPEG kept as it is, %zu bytes of metadata left out", fileSize - page.jpeg.size());
    }
    return page;
}

}  // namespace

std::optional<PageImage> PrepareJpegPage(const wchar_t* path, const ImageEncoder& encoder) {
    if (std::optional<PageImage> page = PassThroughJpegPage(path)) {
        LogMessage(L"  ExecutePdf: Image accepted (%ux%u, %zu bytes JPEG)", page->width, page->height, page->jpeg.size());
        return page;
    }
    GdipImageHolder image;
    const GpStatus openStatus = OpenImageFile(path, image);
    if (openStatus != Ok || !image) {
        LogMessage(L"  ExecutePdf: Failed to open %ls, status=%d", path, static_cast<int>(openStatus));
        return std::nullopt;
    }
    ApplyOrientation(image.get(), ReadImageOrientation(image.get(), path));

    UINT width = 0, height = 0;
    GdipGetImageWidth(image.get(), &width);
    GdipGetImageHeight(image.get(), &height);
    if (width == 0 || height == 0) {
        LogMessage(L"  ExecutePdf: Invalid dimensions %ux%u for %ls", width, height, path);
        return std::nullopt;
    }

    GdipImageHolder flatBmp;
    Gdiplus::PixelFormat format = 0;
    GdipGetImagePixelFormat(image.get(), &format);
    if (format == PixelFormat24bppRGB) {
        // An opaque 24-bit picture (every camera photo) is encoded as it stands: drawing it onto
        // white changes no pixel and cost a third of the page's time. What the file says about the
        // camera and the place must not travel into the PDF, so its metadata goes first.
        RemoveAllProperties(image.get());
        flatBmp = std::move(image);
    } else {
        const GpStatus flattenStatus = FlattenOntoWhite(image.get(), width, height, flatBmp);
        // Only the flat copy is encoded; letting the decoded image go first keeps one full-size bitmap fewer.
        image.reset();
        if (flattenStatus != Ok || !flatBmp) {
            // No bitmap to save (a huge image, say): the save fails with the reason the copy did.
            LogMessage(L"  ExecutePdf: flatBmp.Save to stream failed, status=%d",
                       static_cast<int>(flattenStatus != Ok ? flattenStatus : Gdiplus::GenericError));
            return std::nullopt;
        }
    }

    PageImage page;
    // libjpeg-turbo at the parameter's quality; the platform's encoder only where it fails.
    EncodeResult encoded = EncodeImage(flatBmp.get(), encoder, page.jpeg);
    if (!encoded.ok()) encoded = EncodeToMemory(flatBmp.get(), encoder.clsid, encoder.params, page.jpeg);
    flatBmp.reset();
    switch (encoded.failedAt) {
    case EncodeStep::Done:
        break;
    case EncodeStep::CreateStream:
        LogMessage(L"  ExecutePdf: CreateStreamOnHGlobal failed, hr=0x%08X", static_cast<unsigned>(encoded.hr));
        return std::nullopt;
    case EncodeStep::Save:
        LogMessage(L"  ExecutePdf: flatBmp.Save to stream failed, status=%d", static_cast<int>(encoded.status));
        return std::nullopt;
    case EncodeStep::GetHGlobal:
        LogMessage(L"  ExecutePdf: GetHGlobalFromStream failed, hr=0x%08X", static_cast<unsigned>(encoded.hr));
        return std::nullopt;
    case EncodeStep::Lock:
        LogMessage(L"  ExecutePdf: GlobalLock failed or byteCount=0");
        return std::nullopt;
    }
    if (page.jpeg.empty()) {
        LogMessage(L"  ExecutePdf: GlobalLock failed or byteCount=0");
        return std::nullopt;
    }
    page.width = width;
    page.height = height;
    SetPageSize(page);
    // A page whose dictionary would misdescribe its JPEG would render wrong; leave it out instead.
    const PageRefusal refusal = CheckPageImage(page);
    if (refusal != PageRefusal::None) {
        LogMessage(L"  ExecutePdf: Page refused for %ls: %hs", path, PageRefusalText(refusal));
        return std::nullopt;
    }
    LogMessage(L"  ExecutePdf: Image accepted (%ux%u, %zu bytes JPEG)", width, height, page.jpeg.size());
    return page;
}

namespace {

// The sink into the partial PDF, through `filter` when a test gives one; the first failed write's
// error is kept in `writeError`.
ByteSink PdfFileSink(NewFile& file, DWORD& writeError, const SinkFilter& filter) {
    const ByteSink fileSink = [&file](const void* data, uint32_t size) {
        if (file.Write(data, size)) return true;
        SetLastError(file.error());
        return false;
    };
    const ByteSink inner = filter ? filter(fileSink) : fileSink;
    return [inner, &writeError](const void* data, uint32_t size) {
        if (inner(data, size)) return true;
        if (writeError == 0) writeError = GetLastError();
        return false;
    };
}

// Gives a PDF written whole its name, or removes what was written. Logs the outcome.
bool CommitPdfFile(NewFile& file, const PdfWriteResult& result, DWORD writeError, std::wstring& path,
                   const NewFileOptions& options) {
    DWORD err = writeError;
    if (!result.complete) {
        if (result.refusal != PageRefusal::None) {
            LogMessage(L"ExecutePdf: Page %zu refused: %hs", result.refusedPage + 1, PageRefusalText(result.refusal));
            err = ERROR_INVALID_DATA;
        } else if (err == 0) {
            err = ERROR_FILE_TOO_LARGE;  // the writer stopped before offsets outgrew the format
        }
    } else {
        err = file.Finish(path, options);
    }
    if (err != 0) {
        file.Drop();
        LogMessage(L"ExecutePdf: Write FAILED for %ls, err=%lu", path.c_str(), err);
        return false;
    }
    LogMessage(L"ExecutePdf: Finished successfully. Total %zu bytes written.", static_cast<size_t>(result.bytesWritten));
    return true;
}

}  // namespace

bool WritePdfFile(const wchar_t* path, std::span<const PageImage> pages, const SinkFilter& filter) {
    std::wstring target = path;
    NewFile file;
    if (const DWORD err = file.Create(FolderOf(target)); err != 0) {
        LogMessage(L"ExecutePdf: CreateFileW FAILED for %ls, err=%lu", path, err);
        return false;
    }
    DWORD writeError = 0;
    const ByteSink sink = PdfFileSink(file, writeError, filter);
    const PdfWriteResult result = WriteImagePdf(sink, pages);
    return CommitPdfFile(file, result, writeError, target, {});
}

namespace {

// On the job thread.
void RunPdfExport(const std::vector<std::wstring>& inputs) {
    LogMessage(L"ExecutePdf: Starting PDF export for %zu targets", inputs.size());

    // Each page goes into the file as soon as it is ready, so a long list holds a few pages at a
    // time, never all of them. The file is written beside the first input under a partial name and
    // named only when its last page is in.
    const std::wstring folder = FolderOf(inputs.front());
    NewFile file;
    // A cancel stops the file between two writes, and the partial file goes.
    if (const DWORD err = file.Create(folder, JobCancelled); err != 0) {
        LogMessage(L"ExecutePdf: CreateFileW FAILED for %ls, err=%lu", folder.c_str(), err);
        BatchOutcome nothing;
        nothing.inputs = nothing.failed = inputs.size();
        PostBatchOutcome(L"Image to PDF", nothing);
        return;
    }
    DWORD writeError = 0;
    const ByteSink sink = PdfFileSink(file, writeError, {});
    PdfPageStream pdf(sink);

    const QualityParameter quality(kPdfJpegQuality);
    // Looked up once for the batch; without the platform's encoder only libjpeg-turbo is left.
    const ImageEncoder encoder = FindImageEncoder(L"image/jpeg", quality.get());
    // Pages are made on worker threads and written in input order.
    std::vector<std::optional<PageImage>> prepared(inputs.size());
    BatchOutcome outcome = RunOrderedBatch(
        L"Image to PDF", inputs,
        [&](size_t i) {
            LogMessage(L"ExecutePdf: Reading %ls", inputs[i].c_str());
            prepared[i] = PrepareJpegPage(inputs[i].c_str(), encoder);
        },
        [&](size_t i) {
            bool made = false;
            if (prepared[i] && !pdf.failed()) {
                const PageRefusal refusal = pdf.AddPage(*prepared[i]);
                if (refusal != PageRefusal::None)
                    LogMessage(L"  ExecutePdf: Page refused for %ls: %hs", inputs[i].c_str(), PageRefusalText(refusal));
                made = refusal == PageRefusal::None && !pdf.failed();
            }
            prepared[i].reset();
            return made;
        });
    // The pages of a cancelled run make no PDF (the partial file goes with `file`); the balloon
    // counts files, and none was written.
    outcome.written = 0;
    if (outcome.cancelled) {
        LogMessage(L"ExecutePdf: Cancelled; no PDF written.");
        PostBatchOutcome(L"Image to PDF", outcome);
        return;
    }
    if (pdf.pages() == 0 && !pdf.failed()) {
        LogMessage(L"ExecutePdf: No valid images processed. PDF creation cancelled.");
        PostBatchOutcome(L"Image to PDF", outcome);
        return;
    }

    // Named after the first input, whether or not that one became a page.
    std::wstring outPath;
    if (!MakeOutputPath(inputs.front(), L"-merged", L"pdf", outPath)) {
        LogMessage(L"ExecutePdf: No free output file name for %ls", inputs.front().c_str());
        PostBatchOutcome(L"Image to PDF", outcome);
        return;
    }
    LogMessage(L"ExecutePdf: Output file -> %ls", outPath.c_str());
    NewFileOptions options;
    options.nextName = [&](std::wstring& path) {
        if (!MakeOutputPath(inputs.front(), L"-merged", L"pdf", path)) return false;
        LogMessage(L"ExecutePdf: Name taken meanwhile, writing to %ls", path.c_str());
        return true;
    };
    options.writeTime = WriteTimeToCarry(inputs);
    const PdfWriteResult result = pdf.Finish();
    if (!CommitPdfFile(file, result, writeError, outPath, options)) {
        outcome.cancelled = JobCancelled();
        PostBatchOutcome(L"Image to PDF", outcome);
        return;
    }

    AnnounceCreated(outPath.c_str());
    PathParts parts;
    if (SplitPathParts(outPath, parts)) AnnounceFolderOf(parts);
    std::wstring text = FormatString(L"PDF dibuat: %ls%ls", parts.stem.c_str(), parts.ext.c_str());
    if (outcome.failed > 0) {
        text += FormatString(L" (%zu gambar gagal. Detailnya ada di TarvixTool.log (folder Temp).)", outcome.failed);
    }
    PostBalloon(L"Image to PDF Selesai", std::move(text));
}

}  // namespace

void ExecutePdf(std::vector<std::wstring> images) {
    std::vector<std::wstring> inputs = ChosenOrPickedImages(std::move(images));
    if (inputs.empty()) {
        LogMessage(L"ExecutePdf: targets empty, aborting.");
        return;
    }
    QueueJob(L"Image to PDF", [inputs = std::move(inputs)] { RunPdfExport(inputs); });
}

std::vector<std::wstring> PickPdfFiles() {
    return PickFiles(L"PDF Documents (*.pdf)\0*.pdf\0All Files (*.*)\0*.*\0", L"Pilih File PDF untuk di-Split / Unmerge");
}

std::vector<std::wstring> CollectPdfTargets(const std::vector<std::wstring>& pdfs,
                                            const std::vector<std::wstring>& images) {
    // The PDFs selected in Explorer first: the images only ever hold images when they were detected.
    if (!pdfs.empty()) return pdfs;
    std::vector<std::wstring> found = CollectPdfPaths(images);
    if (!found.empty()) return found;
    return PickPdfFiles();
}

SplitTally SplitPdfFiles(const std::vector<std::wstring>& pdfs) {
    SplitTally tally;
    tally.inputs = pdfs.size();
    for (size_t i = 0; i < pdfs.size() && !JobCancelled(); ++i) {
        PostJobProgress(i, pdfs.size());
        SplitPdfFile(pdfs[i], tally);
    }
    if (JobCancelled()) {
        LogMessage(L"ExecutePdfSplit: Cancelled; %zu page files written", tally.pagesWritten);
        BatchOutcome outcome;
        outcome.inputs = tally.inputs;
        outcome.written = tally.pagesWritten;
        outcome.cancelled = true;
        PostBatchOutcome(L"PDF Split", outcome);
        return tally;
    }
    switch (DecideSplitClosing(tally)) {
    case SplitClosing::Finished:
        PostBalloon(L"PDF Unmerge Selesai",
                    FormatString(L"Berhasil meng-unmerge %d gambar dari PDF!", static_cast<int>(tally.pagesWritten)));
        break;
    case SplitClosing::NothingWritten: {
        BatchOutcome outcome;
        outcome.inputs = tally.inputs;
        PostBatchOutcome(L"PDF Split", outcome);
        break;
    }
    case SplitClosing::None:
        break;
    }
    return tally;
}

void ExecutePdfSplit(const std::vector<std::wstring>& pdfs, const std::vector<std::wstring>& images) {
    // The PDFs are settled here, on the UI thread (the picker too), before the job waits its turn.
    std::vector<std::wstring> inputs = CollectPdfTargets(pdfs, images);
    if (inputs.empty()) {
        LogMessage(L"ExecutePdfSplit: targets empty, aborting.");
        return;
    }
    QueueJob(L"PDF Split", [inputs = std::move(inputs)] { SplitPdfFiles(inputs); });
}
