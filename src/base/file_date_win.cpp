/*
 * Finds the newest last-modified time among an output's source files, skipping any that cannot be
 * read. The writer receives it as an optional to stamp on the output.
 */
#include "base/file_date_win.h"

#include "base/file_paths.h"
#include "base/log_line.h"

bool NewestWriteTime(const std::vector<std::wstring>& sources, FILETIME& newest) {
    bool found = false;
    for (const std::wstring& source : sources) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!GetFileAttributesExW(SystemPath(source).c_str(), GetFileExInfoStandard, &data)) continue;
        if (!found || CompareFileTime(&data.ftLastWriteTime, &newest) > 0) newest = data.ftLastWriteTime;
        found = true;
    }
    return found;
}

std::optional<FILETIME> WriteTimeToCarry(const std::vector<std::wstring>& sources) {
    FILETIME newest = {};
    if (NewestWriteTime(sources, newest)) return newest;
    // The error code is taken before LogMessage runs, since logging could set another one.
    const DWORD err = GetLastError();
    LogMessage(L"  Modified time of %ls not read, err=%lu: the output keeps the time it was written",
               sources.empty() ? L"(none)" : sources.front().c_str(), err);
    return std::nullopt;
}
