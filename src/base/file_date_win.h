// Last-modified times carried from inputs to the files made from them, so a folder of outputs
// sorts as its photos do rather than by the moment of the batch. Win32 side.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The newest last-modified time among `sources`; false when none can be read.
bool NewestWriteTime(const std::vector<std::wstring>& sources, FILETIME& newest);

// Sets `path`'s last-modified time; 0 or the system error code.
DWORD SetWriteTime(const wchar_t* path, const FILETIME& time);

// Gives `output` the last-modified time of `source` (or the newest of `sources`) and logs a failure.
void CarryWriteTime(const std::wstring& source, const wchar_t* output);
void CarryNewestWriteTime(const std::vector<std::wstring>& sources, const wchar_t* output);
