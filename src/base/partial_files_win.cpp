#include "base/partial_files_win.h"

#include <shlobj.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/file_paths.h"
#include "base/log_line.h"
#include "base/partial_files.h"
#include "base/win_handles.h"

namespace {

// What this process knows of its record. Never destroyed: a job thread or the sweep may still
// use it while the program ends.
struct RecordState {
    std::mutex mutex;  // held for the record file's short reads and writes, never for a sweep
    std::wstring path;
    std::set<std::wstring> recorded;  // folders this process has put in the record
    bool failureLogged = false;
};

RecordState& Record() {
    static RecordState* state = new RecordState;
    return *state;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The full form of `folder`, with its separator at the end; empty when the system gives none.
std::wstring FullFolder(const std::wstring& folder) {
    const wchar_t* in = folder.empty() ? L"." : folder.c_str();
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(in, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = GetFullPathNameW(in, n, full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) return {};
    full.resize(n);
    if (full.back() != L'\\') full += L'\\';
    return full;
}

std::string ReadRecord(const std::wstring& path) {
    std::string bytes;
    ScopedHandle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return bytes;
    bytes.resize(kMaxPartialRecordBytes);
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    bytes.resize(got);
    return bytes;
}

// True when the file ends in the middle of a line (one cut off by a power cut).
bool EndsMidLine(HANDLE file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) return false;
    LARGE_INTEGER last;
    last.QuadPart = size.QuadPart - 1;
    char byte = 0;
    DWORD got = 0;
    return SetFilePointerEx(file, last, nullptr, FILE_BEGIN) && ReadFile(file, &byte, 1, &got, nullptr) && got == 1 &&
           byte != '\n';
}

// Returns 0 or the system error code.
DWORD AppendToRecord(const std::wstring& path, std::string line) {
    // Append-only access: every write goes to the end, wherever the reading left the position.
    ScopedHandle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ | FILE_APPEND_DATA, kShareAll, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError();
    // A line cut off must stay apart from this one, or the two would make one unusable line; and
    // it must stay unusable itself (its folder never got a file), hence a byte no UTF-8 holds.
    if (EndsMidLine(file.get())) line.insert(0, "\xFF\r\n");
    DWORD written = 0;
    if (!WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return GetLastError();
    if (written != line.size()) return ERROR_WRITE_FAULT;
    // On the disk before the partial file is made, or a power cut could leave a file it does not name.
    if (!FlushFileBuffers(file.get())) return GetLastError();
    return ERROR_SUCCESS;
}

// Whole or not at all: a power cut during the rewrite leaves the old record, which names more.
DWORD ReplaceRecord(const std::wstring& path, const std::string& bytes) {
    const std::wstring next = path + L".new";
    {
        ScopedHandle file(CreateFileW(SystemPath(next).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return GetLastError();
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size() || !FlushFileBuffers(file.get())) {
            const DWORD err = GetLastError();
            file.reset();
            DeleteFileW(SystemPath(next).c_str());
            return err != ERROR_SUCCESS ? err : ERROR_WRITE_FAULT;
        }
    }
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(SystemPath(next).c_str(), SystemPath(path).c_str(), flags)) return ERROR_SUCCESS;
    const DWORD err = GetLastError();
    DeleteFileW(SystemPath(next).c_str());
    return err;
}

// An error that says the folder itself is gone (its volume being there): nothing is left in it.
bool FolderGone(const std::wstring& folder, DWORD err) {
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && err != ERROR_DIRECTORY) return false;
    const std::wstring root = FolderRoot(folder);
    return !root.empty() && GetFileAttributesW(SystemPath(root).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// Removes the partial files of other processes from `folder`; true when none of ours can be left.
bool SweepFolder(const std::wstring& folder, DWORD ownProcessId, const std::atomic<bool>* stop,
                 PartialSweepResult& result) {
    WIN32_FIND_DATAW found;
    ScopedFind find(FindFirstFileExW(SystemPath(folder + L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) {
        const DWORD err = GetLastError();
        if (FolderGone(folder, err)) return true;
        // A share offline or a drive unplugged: its files are looked for at the next start.
        LogMessage(L"SweepPartialFiles: cannot list %ls, err=%lu; it stays in the record", folder.c_str(), err);
        return false;
    }
    bool clean = true;
    do {
        if (Stopped(stop)) {
            clean = false;
            break;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::optional<unsigned long> owner = PartialFileOwner(found.cFileName);
        // A partial file is made hidden: a visible file of that name is the user's.
        if (!owner || !(found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        // This process's may be in writing; and an earlier run may have had our id: the next start sees to it.
        if (*owner == ownProcessId) {
            clean = false;
            continue;
        }
        const std::wstring path = folder + found.cFileName;
        if (DeleteFileW(SystemPath(path).c_str())) {
            LogMessage(L"Removed a partial file left by an earlier run: %ls", path.c_str());
            ++result.removed;
            continue;
        }
        // Gone meanwhile is as good as removed; one still open (another copy's, writing) stays.
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) continue;
        LogMessage(L"SweepPartialFiles: cannot remove %ls, err=%lu", path.c_str(), err);
        clean = false;
    } while (FindNextFileW(find.get(), &found));
    return clean;
}

ScopedHandle sweepThread;
std::atomic<bool> sweepStop{false};

DWORD WINAPI SweepThreadMain(void*) {
    SweepPartialFiles(GetCurrentProcessId(), &sweepStop);
    return 0;
}

}  // namespace

std::wstring DefaultPartialRecordPath() {
    wchar_t localAppData[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, localAppData))) return {};
    std::wstring folder = std::wstring(localAppData) + L"\\TarvixTool";
    CreateDirectoryW(folder.c_str(), nullptr);  // fails harmlessly when it already exists
    return folder + L"\\partial-folders.txt";
}

void UsePartialRecord(const std::wstring& path) {
    RecordState& state = Record();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.path = path;
    state.recorded.clear();
    state.failureLogged = false;
}

void RecordPartialFolder(const std::wstring& folder) {
    RecordState& state = Record();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.path.empty()) return;
    const std::wstring full = FullFolder(folder);
    if (state.recorded.contains(full)) return;
    DWORD err = ERROR_BAD_PATHNAME;
    if (IsRecordableFolder(full)) {
        err = AppendToRecord(state.path, PartialRecordLine(full));
        if (err == ERROR_SUCCESS) {
            state.recorded.insert(full);
            return;
        }
    }
    // Tried again with the next file: a record held for a moment by another program is no reason
    // to leave a folder out for the whole run.
    if (!state.failureLogged) {
        state.failureLogged = true;
        LogMessage(L"RecordPartialFolder: %ls not recorded in %ls, err=%lu", full.c_str(), state.path.c_str(), err);
    }
}

PartialSweepResult SweepPartialFiles(DWORD ownProcessId, const std::atomic<bool>* stop) {
    PartialSweepResult result;
    RecordState& state = Record();
    std::wstring recordPath;
    std::string bytes;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        recordPath = state.path;
        if (recordPath.empty()) return result;
        bytes = ReadRecord(recordPath);
    }
    const std::vector<std::wstring> folders = ParsePartialRecord(bytes);
    std::vector<std::wstring> done;
    for (const std::wstring& folder : folders) {
        if (!Stopped(stop) && SweepFolder(folder, ownProcessId, stop, result))
            done.push_back(folder);
        else
            ++result.foldersKept;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.path != recordPath) return result;
    // Read again: this process may have added folders meanwhile, and those stay even when swept.
    const std::string current = ReadRecord(recordPath);
    std::erase_if(done, [&](const std::wstring& folder) { return state.recorded.contains(folder); });
    const std::string rest = PartialRecordWithout(current, done);
    if (rest == current) return result;
    if (const DWORD err = ReplaceRecord(recordPath, rest); err != ERROR_SUCCESS)
        LogMessage(L"SweepPartialFiles: cannot rewrite %ls, err=%lu", recordPath.c_str(), err);
    return result;
}

void StartPartialSweep() {
    sweepStop = false;
    sweepThread.reset(CreateThread(nullptr, 0, SweepThreadMain, nullptr, 0, nullptr));
    if (!sweepThread) LogMessage(L"StartPartialSweep: CreateThread failed, err=%lu", GetLastError());
}

bool StopPartialSweep(DWORD waitMs) {
    if (!sweepThread) return true;
    sweepStop = true;
    if (WaitForSingleObject(sweepThread.get(), waitMs) != WAIT_OBJECT_0) return false;
    sweepThread.reset();
    return true;
}
