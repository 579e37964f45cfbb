// The one writer of output files (images, PDFs, split pages, screenshots): a file shows up under
// its name only when it is whole. It is written under a hidden partial name in its own folder,
// marked for deletion, so that the system removes it if the program ends for any reason (a crash,
// a kill, a sign-out) and only a power cut can leave one behind, hidden and recognisable by its
// name. At the end it is flushed, renamed into place (never over an existing file unless the user
// chose to replace it) and only then unmarked. Win32 side.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/chunk_sink.h"
#include "base/win_handles.h"

// Large enough to save most system calls, small enough that a read and a write buffer and a
// library's own stay in the processor's cache: 1 MiB buffers made the PDF split a third slower.
constexpr size_t kFileBufferBytes = 256 << 10;

// True once the work was cancelled; asked before each piece is written.
using CancelQuery = std::function<bool()>;

// Replaces `path` with the next free name when the one chosen was taken while the file was being
// written (by another program, say); false when there is none.
using NextFreeName = std::function<bool(std::wstring& path)>;

struct NewFileOptions {
    NextFreeName nextName;     // without it a name taken meanwhile is ERROR_FILE_EXISTS
    CancelQuery cancelled;     // a cancelled write is ERROR_CANCELLED and leaves nothing behind
    bool replace = false;      // put it in place of an existing file (the user said so)
    // The last-modified time the file shows up with; set before it is named, so no one sees the
    // finished file with the time of its writing.
    std::optional<FILETIME> writeTime;
};

class NewFile {
public:
    NewFile() = default;
    ~NewFile() { Drop(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the partial file in `folder` (with its trailing separator; empty: the current one).
    // Returns 0 or the system's error code.
    DWORD Create(const std::wstring& folder, CancelQuery cancelled = {});
    // Appends, in large writes; false once a write failed or the work was cancelled (error() says
    // which), and then the partial file is gone.
    bool Write(const void* data, size_t size);
    // Flushes the file to the disk and gives it the name `path` (or the next free one, which `path`
    // then holds). Returns 0 or the error code; on an error nothing is left behind.
    DWORD Finish(std::wstring& path, const NewFileOptions& options = {});
    // Removes the partial file; nothing once Finish succeeded.
    void Drop();

    DWORD error() const { return error_; }

private:
    bool Put(const uint8_t* data, size_t size);
    bool Fail(DWORD error);
    DWORD Place(const std::wstring& path, bool replace);

    ScopedHandle file_;
    std::wstring partial_;
    std::vector<uint8_t> pending_;
    CancelQuery cancelled_;
    DWORD error_ = ERROR_SUCCESS;
    bool removedOnClose_ = false;  // the deletion mark is set: closing the handle removes the file
    bool moveByName_ = false;      // the file system takes no rename through the handle
};

// Creates a new file named `path` and fills it through `produce`, piece by piece. A stream that
// cannot be given whole is ERROR_INVALID_DATA. Returns 0 or the system error code; `path` ends as
// the name the file got.
DWORD WriteStreamedFile(std::wstring& path, const ChunkProducer& produce, const NewFileOptions& options = {});

// WriteStreamedFile of bytes held in memory.
DWORD WriteNewFile(std::wstring& path, const uint8_t* data, size_t size, const NewFileOptions& options = {});
