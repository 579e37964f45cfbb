// Last-modified times carried from inputs to the files made from them, so a folder of outputs
// sorts as its photos do rather than by the moment of the batch. Win32 side.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The newest last-modified time among `sources`; false when none can be read.
bool NewestWriteTime(const std::vector<std::wstring>& sources, FILETIME& newest);

// The time an output made from `sources` is to carry (the newest of theirs), for the writer to set
// before the output is named; nothing, and a log line, when none can be read.
std::optional<FILETIME> WriteTimeToCarry(const std::vector<std::wstring>& sources);
