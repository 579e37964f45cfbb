// Format conversion and compression of the selected images. Win32 side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "base/new_file_win.h"

// Both run as a job over `images` (the image picker's choice when empty, asked for at once) and
// end with one balloon.
// Re-encodes every input image as "png", "jpg" (or "jpeg") or "webp" into a new file beside it.
void ExecuteConvert(const std::wstring& format, std::vector<std::wstring> images);

// A JPEG copy at quality 60 of every input image, named with "-compressed".
void ExecuteCompress(std::vector<std::wstring> images);

// How an output file is written (WriteNewFile); tests put a stand-in here.
using ImageFileWriter = DWORD (*)(std::wstring& path, const uint8_t* data, size_t size, const NewFileOptions& options);
extern ImageFileWriter imageFileWriter;
