// The PDF actions on the user's files: images into one PDF, and PDFs split back into their JPEG
// pages. Win32 side.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/gdiplus_flat.h"
#include "imaging/codec_win.h"
#include "pdf/pdf_actions.h"
#include "pdf/pdf_extract.h"
#include "pdf/pdf_writer.h"

// One image file made into a page. A JPEG goes in as it is, less its metadata, or turned upright
// losslessly; anything else is turned upright by its EXIF orientation, flattened onto white and
// encoded as JPEG by `encoder` (FindImageEncoder's for "image/jpeg": libjpeg-turbo at its quality,
// the platform's encoder only where that fails). Nothing when the image cannot be used; every
// failure is logged.
std::optional<PageImage> PrepareJpegPage(const wchar_t* path, const ImageEncoder& encoder);

// Stands between the writer and the file when given (a test fails the writing part-way with it).
using SinkFilter = std::function<ByteSink(const ByteSink& fileSink)>;

// Writes the PDF of `pages` as a new file named `path`, never over an existing one; nothing is left
// of a file that was not written whole. Logs the outcome; true only when the whole
// PDF is on disk.
bool WritePdfFile(const wchar_t* path, std::span<const PageImage> pages, const SinkFilter& filter = {});

// Images to PDF of `images` (or the picker's files, asked for at once), run as a job.
void ExecutePdf(std::vector<std::wstring> images);

// The open-file dialog for PDFs; empty when cancelled.
std::vector<std::wstring> PickPdfFiles();
// The PDFs chosen with the action, else the PDFs among its images, else the picker's files.
std::vector<std::wstring> CollectPdfTargets(const std::vector<std::wstring>& pdfs,
                                            const std::vector<std::wstring>& images);

// Writes one page file; WriteStreamedFile unless a test makes pages fail.
using PageFileWriter = DWORD (*)(std::wstring& path, const ImageProducer& produce, const NewFileOptions& options);
extern PageFileWriter pageFileWriter;

// Splits each PDF into its page images next to it and posts the balloons of the run; stops at a
// cancel, keeping the pages already written.
SplitTally SplitPdfFiles(const std::vector<std::wstring>& pdfs);

// PDF split, run as a job, of the PDFs CollectPdfTargets finds for this choice.
void ExecutePdfSplit(const std::vector<std::wstring>& pdfs, const std::vector<std::wstring>& images);
