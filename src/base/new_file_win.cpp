#include "base/new_file_win.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "base/file_paths.h"
#include "base/partial_files_win.h"

namespace {

std::atomic<unsigned long> partialSerial{0};

bool SetRemoveOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO info = {remove ? TRUE : FALSE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != FALSE;
}

DWORD LastErrorOr(DWORD fallback) {
    const DWORD err = GetLastError();
    return err == ERROR_SUCCESS ? fallback : err;
}

// Renames the open file. The name goes in as a full path, which the call turns into the system's
// own form itself.
DWORD RenameByHandle(HANDLE file, const std::wstring& target, bool replace) {
    const size_t nameBytes = (target.size() + 1) * sizeof(wchar_t);
    std::vector<uint8_t> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.c_str(), nameBytes);
    SetLastError(ERROR_SUCCESS);
    if (SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) return ERROR_SUCCESS;
    return LastErrorOr(ERROR_CALL_NOT_IMPLEMENTED);
}

// A file system or redirector without renames through a handle says so in one of these.
bool RenameUnsupported(DWORD err) {
    return err == ERROR_INVALID_PARAMETER || err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION ||
           err == ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace

DWORD NewFile::Create(const std::wstring& folder, CancelQuery cancelled) {
    Drop();
    error_ = ERROR_SUCCESS;
    cancelled_ = std::move(cancelled);
    removedOnClose_ = moveByName_ = false;
    // Named in the record before a partial file can exist there, so the next start can find one
    // that a power cut left (once per folder and process).
    RecordPartialFolder(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        partial_ = folder + PartialFileName(GetCurrentProcessId(), ++partialSerial);
        file_.reset(CreateFileW(SystemPath(partial_).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (file_) break;
        const DWORD err = LastErrorOr(ERROR_WRITE_FAULT);
        // Another copy of the program (a process id used again) may own that name.
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
        partial_.clear();
        return error_ = err;
    }
    if (!file_) {
        partial_.clear();
        return error_ = ERROR_FILE_EXISTS;
    }
    // From here on the system removes the file when the handle closes, however the program ends.
    // Some network file systems refuse the mark; then Drop removes the file by name.
    removedOnClose_ = SetRemoveOnClose(file_.get(), true);
    return ERROR_SUCCESS;
}

bool NewFile::Fail(DWORD error) {
    error_ = error;
    Drop();
    return false;
}

bool NewFile::Put(const uint8_t* data, size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
        DWORD written = 0;
        if (!WriteFile(file_.get(), data, chunk, &written, nullptr)) return Fail(LastErrorOr(ERROR_WRITE_FAULT));
        if (written != chunk) return Fail(ERROR_WRITE_FAULT);
        data += chunk;
        size -= chunk;
    }
    return true;
}

bool NewFile::Write(const void* data, size_t size) {
    if (!file_ || error_ != ERROR_SUCCESS) return false;
    if (cancelled_ && cancelled_()) return Fail(ERROR_CANCELLED);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Pieces may come small (the PDF library reads 10 KB at a time); they go out in large writes.
    if (pending_.size() + size > kFileBufferBytes) {
        if (!Put(pending_.data(), pending_.size())) return false;
        pending_.clear();
        if (size >= kFileBufferBytes) return Put(bytes, size);
    }
    pending_.insert(pending_.end(), bytes, bytes + size);
    return true;
}

DWORD NewFile::Place(const std::wstring& path, bool replace) {
    if (!moveByName_) {
        DWORD err = RenameByHandle(file_.get(), SystemPath(path), replace);
        if (err == ERROR_SUCCESS || err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return err;
        // A file system that will not rename a file marked for deletion gets it unmarked; from here
        // on a crash before the rename can leave the partial file, hidden.
        if (removedOnClose_) {
            if (!SetRemoveOnClose(file_.get(), false)) return LastErrorOr(ERROR_WRITE_FAULT);
            removedOnClose_ = false;
            err = RenameByHandle(file_.get(), SystemPath(path), replace);
        }
        if (!RenameUnsupported(err)) return err;
        // Renamed by name from now on: the handle has to go first.
        moveByName_ = true;
        if (!CloseHandle(file_.release())) return LastErrorOr(ERROR_WRITE_FAULT);
    }
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(SystemPath(partial_).c_str(), SystemPath(path).c_str(), flags)) return ERROR_SUCCESS;
    return LastErrorOr(ERROR_WRITE_FAULT);
}

DWORD NewFile::Finish(std::wstring& path, const NewFileOptions& options) {
    if (!file_) return error_ != ERROR_SUCCESS ? error_ : ERROR_INVALID_HANDLE;
    if (error_ != ERROR_SUCCESS) return error_;
    if (!pending_.empty() && !Put(pending_.data(), pending_.size())) return error_;
    pending_ = {};
    // On the disk before it has a name: a power cut must not leave a real name on missing bytes.
    if (!FlushFileBuffers(file_.get())) {
        Fail(LastErrorOr(ERROR_WRITE_FAULT));
        return error_;
    }
    // Visible from here, yet still marked: if the program ends before the mark is cleared below,
    // the system removes the file, under whichever name it has by then.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    if (options.writeTime) {
        basic.LastWriteTime.LowPart = options.writeTime->dwLowDateTime;
        basic.LastWriteTime.HighPart = static_cast<LONG>(options.writeTime->dwHighDateTime);
    }
    if (!SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic) && options.writeTime) {
        // The attributes alone, then: a file without its source's date is still a whole file.
        basic.LastWriteTime = {};
        SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic);
    }
    DWORD placeError = ERROR_SUCCESS;
    const PlaceResult placed = PlaceUnderFreeName(
        path,
        [&](const std::wstring& name) {
            placeError = Place(name, options.replace);
            if (placeError == ERROR_SUCCESS) return PlaceResult::Placed;
            if (placeError == ERROR_ALREADY_EXISTS || placeError == ERROR_FILE_EXISTS) return PlaceResult::NameTaken;
            return PlaceResult::Failed;
        },
        options.nextName);
    if (placed != PlaceResult::Placed) {
        if (file_ && !removedOnClose_) removedOnClose_ = SetRemoveOnClose(file_.get(), true);
        Fail(placeError == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : placeError);
        return error_;
    }
    partial_ = path;
    if (!file_) {
        partial_.clear();  // moved by name, unmarked before
        return ERROR_SUCCESS;
    }
    if (removedOnClose_ && !SetRemoveOnClose(file_.get(), false)) {
        // It would go with the handle: the output is lost, but nothing cut off is left.
        Fail(LastErrorOr(ERROR_WRITE_FAULT));
        return error_;
    }
    removedOnClose_ = false;
    const bool closed = CloseHandle(file_.release()) != FALSE;
    partial_.clear();
    if (!closed) return error_ = LastErrorOr(ERROR_WRITE_FAULT);
    return ERROR_SUCCESS;
}

void NewFile::Drop() {
    pending_ = {};
    if (partial_.empty()) {
        file_.reset();
        return;
    }
    const bool byName = !removedOnClose_;
    file_.reset();
    if (byName) DeleteFileW(SystemPath(partial_).c_str());
    partial_.clear();
}

DWORD WriteStreamedFile(std::wstring& path, const ChunkProducer& produce, const NewFileOptions& options) {
    if (path.empty() || !produce) return ERROR_INVALID_PARAMETER;
    NewFile file;
    if (const DWORD err = file.Create(FolderOf(path), options.cancelled); err != ERROR_SUCCESS) return err;
    const bool given = produce([&file](const uint8_t* data, size_t size) { return file.Write(data, size); });
    // A stream that cannot be given in full is invalid data, not a disk failure.
    if (!given) {
        const DWORD err = file.error();
        file.Drop();
        return err != ERROR_SUCCESS ? err : ERROR_INVALID_DATA;
    }
    return file.Finish(path, options);
}

DWORD WriteNewFile(std::wstring& path, const uint8_t* data, size_t size, const NewFileOptions& options) {
    if (!data && size > 0) return ERROR_INVALID_PARAMETER;
    return WriteStreamedFile(path, [&](const ChunkSink& sink) { return size == 0 || sink(data, size); }, options);
}
