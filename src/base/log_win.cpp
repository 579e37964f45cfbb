#include <windows.h>

#include <mutex>

#include "base/log_line.h"
#include "base/win_handles.h"

namespace {

thread_local std::string* capturedLines = nullptr;
// Threads of this process log one after another, so that a rotation never falls between
// another thread's look at the size and its write.
std::mutex logMutex;

// A file that kept every line for ever would grow by kilobytes per opening of the wheel; past this
// size the log moves aside to "TarvixTool.log.1" (replacing the older one) and starts anew.
constexpr LONGLONG kLogLimitBytes = 1024 * 1024;

HANDLE OpenLog(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void AppendToLogFile(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(logMutex);
    wchar_t tempDir[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, tempDir);
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring path(tempDir, n);
    path += L"TarvixTool.log";

    // A log the user marked read-only is left alone (checked here too because not every
    // file system refuses the write by itself, for instance for an administrator).
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return;

    // Opened and closed per line so another program may read, move or delete the log at any time.
    ScopedHandle file(OpenLog(path));
    if (!file) return;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart >= kLogLimitBytes) {
        // Whole lines only ever go into a file, so the moved log ends with a complete line. When
        // the move fails (the file is held without sharing delete), the line goes to the big log.
        file.reset();
        MoveFileExW(path.c_str(), (path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        file.reset(OpenLog(path));
        if (!file) return;
    }
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

LogCapture::LogCapture(std::string& lines) : previous_(capturedLines) { capturedLines = &lines; }
LogCapture::~LogCapture() { capturedLines = previous_; }

void WriteLogLines(const std::string& lines) {
    if (!lines.empty()) AppendToLogFile(lines);
}

void LogMessage(const wchar_t* format, ...) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    LogTime time{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
    FormatArgs args;
    va_start(args.ap, format);
    std::string line = BuildLogLine(time, format, args);
    va_end(args.ap);

    if (capturedLines) {
        *capturedLines += line;
        return;
    }
    AppendToLogFile(line);
}
