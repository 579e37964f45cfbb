/*
 * Prepares paths for the system's file calls and names files in progress. SystemPath adds the
 * extended prefix only to long absolute paths, and leaves alone any path whose "." or ".." parts
 * need the system's tidying. PartialFileName builds a temporary name from the process id and a
 * serial. PlaceUnderFreeName retries placing a file under fresh names while its name is taken.
 */
#include "base/file_paths.h"

#include <algorithm>

namespace {

// Below this length every file call takes a plain path, folders included.
constexpr size_t kPlainPathLimit = 248;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A "." or ".." part, which only the system's tidying (off under the prefix) would resolve.
bool HasDotPart(std::wstring_view path) {
    size_t start = 0;
    // The <= lets a path ending in a separator yield a last, empty part; an empty path is checked
    // once.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::wstring_view part = path.substr(start, end - start);
        if (part == L"." || part == L"..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::wstring SystemPath(std::wstring_view path) {
    std::wstring out(path);
    if (path.size() < kPlainPathLimit) return out;
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return out;
    const bool drive = path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]);
    const bool unc = IsSeparator(path[0]) && IsSeparator(path[1]);
    // Example: a long "C:\a\..\b" has a ".." part after "C:\", so it stays unprefixed.
    if ((!drive && !unc) || HasDotPart(path.substr(drive ? 3 : 2))) return out;
    std::replace(out.begin(), out.end(), L'/', L'\\');
    // A UNC path drops its two leading separators, so \\server\share becomes \\?\UNC\server\share.
    return drive ? L"\\\\?\\" + out : L"\\\\?\\UNC\\" + out.substr(2);
}

std::wstring FolderOf(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, slash + 1));
}

std::wstring PartialFileName(unsigned long processId, unsigned long serial) {
    std::wstring hex;
    do {
        hex.insert(hex.begin(), L"0123456789abcdef"[processId % 16]);
        processId /= 16;
    } while (processId != 0);
    return L"~tarvix-" + hex + L"-" + std::to_wstring(serial) + L".tmp";
}

PlaceResult PlaceUnderFreeName(std::wstring& path, const std::function<PlaceResult(const std::wstring&)>& place,
                               const std::function<bool(std::wstring&)>& nextName) {
    PlaceResult result = place(path);
    // Retries happen only on NameTaken, at most kMaxNameRetries times; an empty nextName means a
    // single attempt.
    for (int retry = 0; result == PlaceResult::NameTaken && nextName && retry < kMaxNameRetries; ++retry) {
        if (!nextName(path)) break;
        result = place(path);
    }
    return result;
}
