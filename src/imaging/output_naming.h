// Output file names next to their inputs, never over an existing file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The parts of a path: drive ("C:"), directory with its trailing separator, stem, and extension
// with its dot.
struct PathParts {
    std::wstring drive, dir, stem, ext;
};

// Numbered candidates tried after the plain name.
inline constexpr int kMaxOutputCounter = 9999;

// False when the stem or the extension is longer than a file's name can be. The directory may be
// as long as the system allows.
bool SplitPathParts(std::wstring_view path, PathParts& parts);

using PathExistsFn = std::function<bool(const std::wstring&)>;

// base = drive + dir + stem + suffix + "." + ext, or, when taken, the same with "-1" ... "-9999"
// before the dot. Returns false, leaving out empty, when no free name exists, or when the file's
// name would be longer than a name can be or the path longer than the system takes: a cut name
// could point at another file.
bool MakeOutputPath(std::wstring_view input, std::wstring_view suffix, std::wstring_view ext, std::wstring& out,
                    const PathExistsFn& exists);

// The same with the platform's existence test (defined by the platform layer).
bool MakeOutputPath(std::wstring_view input, std::wstring_view suffix, std::wstring_view ext, std::wstring& out);
