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

// Writes `bytes` (then emptied) as the new file `output`, named for `input` with `suffix` and
// `extension`, or as the next free such name when another program takes it meanwhile; the file
// shows up with the input's modified time and the shell hears of it. Logs "<verdict> success -> ..." or the
// failure. True when the file was written.
bool WriteOutputBeside(const std::wstring& input, const std::wstring& suffix, const std::wstring& extension,
                       const wchar_t* verb, const wchar_t* verdict, std::wstring& output, std::vector<uint8_t>& bytes);

// How an output file is written (WriteNewFile); tests put a stand-in here.
using ImageFileWriter = DWORD (*)(std::wstring& path, const uint8_t* data, size_t size, const NewFileOptions& options);
extern ImageFileWriter imageFileWriter;
