// Partial files a power cut left behind: how one is recognised by its name, and the record of the
// folders this program has written partial files in, which the next start reads to remove them.
// Portable.
//
// The record is UTF-8 text, one folder per line, each line a full path ending in a separator and
// ended by CR LF, so that Notepad shows it ("C:\Users\ana\Pictures\" CR LF; a bare LF is read
// too). A line is written whole and flushed before the first partial file goes into its folder, so
// a line that a power cut cut off names a folder that never got one: a line without its line feed
// is ignored (the next line appended ends it with a byte UTF-8 never holds, 0xFF, so it stays
// ignored), and so is any line that is not a full path (relative, damaged, over-long).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A record larger than this is damaged: only this much of it is read.
inline constexpr size_t kMaxPartialRecordBytes = 4 << 20;

// The process id in `name` when it is exactly a name PartialFileName gives (lower-case hex id,
// decimal serial, neither with leading zeros); nothing for any other name.
std::optional<unsigned long> PartialFileOwner(std::wstring_view name);

// A folder the record may hold: a full path ("C:\...", "\\server\share\...", or either behind the
// extended prefix) ending in a separator, with no "." or ".." part, no wildcard or control
// character, and not longer than the system takes.
bool IsRecordableFolder(std::wstring_view folder);

// The root of a recordable folder ("C:\", "\\server\share\", with the prefix if it has one):
// when that is missing too, the folder's volume is away, not the folder gone.
std::wstring FolderRoot(std::wstring_view folder);

// The record's line for `folder`.
std::string PartialRecordLine(std::wstring_view folder);

// The folders of a record, each once, in the order of their first line; unusable lines skipped.
std::vector<std::wstring> ParsePartialRecord(std::string_view bytes);

// The record rewritten without the folders in `done` (and without its unusable lines).
std::string PartialRecordWithout(std::string_view bytes, const std::vector<std::wstring>& done);
