// How paths reach the system's file calls, and how a finished file finds a free name. Portable.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The longest path the system takes at all (in its extended form).
inline constexpr size_t kMaxSystemPath = 32767;
// The longest name of one file or folder.
inline constexpr size_t kMaxNameLength = 255;

// `path` as a file call should get it. Short paths (under 248 characters, the old limit for
// folders) go unchanged, so every library sees what it always saw; a longer absolute one gets the
// extended prefix ("\\?\C:\..." or "\\?\UNC\server\share\..."), which lifts the 260-character limit
// wherever the system is not told to lift it itself. The prefix turns off the system's tidying of
// the path, so '/' becomes '\'; a path already prefixed, relative or holding "." or ".." parts is
// left as it is.
std::wstring SystemPath(std::wstring_view path);

// Everything up to and with the last separator; empty for a bare name.
std::wstring FolderOf(std::wstring_view path);

// The name of a file still being written: hidden, and recognisable as ours by anyone who finds one
// a power cut left behind, e.g. "~tarvix-1a2b-3.tmp" for the third file of process 0x1a2b.
std::wstring PartialFileName(unsigned long processId, unsigned long serial);

// How an attempt to give a finished file its name ended.
enum class PlaceResult { Placed, NameTaken, Failed };

// Renaming never replaces: when the name chosen was taken since it was chosen, `nextName` is asked
// for another free one (false: there is none) and that is tried, up to this many times.
inline constexpr int kMaxNameRetries = 8;

// Gives the file the name in `path` through `place`; `path` ends as the name last tried.
PlaceResult PlaceUnderFreeName(std::wstring& path, const std::function<PlaceResult(const std::wstring&)>& place,
                               const std::function<bool(std::wstring&)>& nextName);
