#include "base/file_date_win.h"

#include "base/file_paths.h"
#include "base/log_line.h"
#include "base/win_handles.h"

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

DWORD SetWriteTime(const wchar_t* path, const FILETIME& time) {
    ScopedHandle file(CreateFileW(SystemPath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError();
    return SetFileTime(file.get(), nullptr, nullptr, &time) ? ERROR_SUCCESS : GetLastError();
}

void CarryNewestWriteTime(const std::vector<std::wstring>& sources, const wchar_t* output) {
    FILETIME newest = {};
    DWORD err = NewestWriteTime(sources, newest) ? SetWriteTime(output, newest) : GetLastError();
    if (err != ERROR_SUCCESS) LogMessage(L"  Modified time of %ls not carried over, err=%lu", output, err);
}

void CarryWriteTime(const std::wstring& source, const wchar_t* output) {
    CarryNewestWriteTime(std::vector<std::wstring>{source}, output);
}
