#include <windows.h>

#include "base/file_paths.h"
#include "imaging/output_naming.h"

bool MakeOutputPath(std::wstring_view input, std::wstring_view suffix, std::wstring_view ext, std::wstring& out) {
    // A folder of that name counts as taken too.
    return MakeOutputPath(input, suffix, ext, out, [](const std::wstring& p) {
        return GetFileAttributesW(SystemPath(p).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
}
