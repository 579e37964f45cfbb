// Format conversion and compression of the selected images. Win32 side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <windows.h>

#include "base/new_file_win.h"

// Re-encodes every input image as "png", "jpg" (or "jpeg") or "webp" into a new file beside it.
void ExecuteConvert(const std::wstring& format);

// A JPEG copy at quality 60 of every input image, named with "-compressed".
void ExecuteCompress();

// When a job runs, queues `action` behind it with the files selected now, and returns true: the
// caller returns at once. False when no job runs.
bool QueueActionBehindJob(const wchar_t* shortName, std::function<void()> action);

// How an output file is written (WriteNewFile); tests put a stand-in here.
using ImageFileWriter = DWORD (*)(std::wstring& path, const uint8_t* data, size_t size, const NewFileOptions& options);
extern ImageFileWriter imageFileWriter;
