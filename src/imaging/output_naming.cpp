/*
 * Splits an input path into drive, folder, stem and extension, and builds an output path beside
 * it. The plain name is tried first, then numbered names, until the existence test reports one
 * free. A name that grows too long ends the search instead of being cut.
 */
#include "imaging/output_naming.h"

#include "base/file_paths.h"

namespace {

// Room left for the prefix of the system's extended form ("\\?\UNC\").
constexpr size_t kMaxOutputPath = kMaxSystemPath - 8;

}  // namespace

bool SplitPathParts(std::wstring_view path, PathParts& parts) {
    parts = {};
    if (path.size() >= 2 && path[1] == L':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    // Searched after the drive is removed, and either separator counts, so C:\a/b.jpg gives dir
    // \a/ and stem b.
    size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos) {
        parts.dir = path.substr(0, slash + 1);
        path.remove_prefix(slash + 1);
    }
    // Searched only in the last component, so a dot in a folder name is never an extension;
    // x.tar.gz gives stem x.tar and ext .gz.
    size_t dot = path.rfind(L'.');
    if (dot != std::wstring_view::npos) {
        parts.ext = path.substr(dot);
        path = path.substr(0, dot);
    }
    parts.stem = path;
    return parts.stem.size() <= kMaxNameLength && parts.ext.size() <= kMaxNameLength;
}

bool MakeOutputPath(std::wstring_view input, std::wstring_view suffix, std::wstring_view ext, std::wstring& out,
                    const PathExistsFn& exists) {
    out.clear();
    PathParts parts;
    if (!SplitPathParts(input, parts)) return false;

    const std::wstring folder = parts.drive + parts.dir;
    std::wstring stem = parts.stem;
    stem += suffix;
    for (int n = 0; n <= kMaxOutputCounter; ++n) {
        std::wstring name = stem;
        if (n > 0) name += L"-" + std::to_wstring(n);
        name += L".";
        name += ext;
        // Candidates only grow with n; once one is too long, none after it fits.
        if (name.size() > kMaxNameLength || folder.size() + name.size() > kMaxOutputPath) return false;
        std::wstring candidate = folder + name;
        if (!exists(candidate)) {
            out = std::move(candidate);
            return true;
        }
    }
    return false;
}
