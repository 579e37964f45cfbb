// The record of folders with partial files, kept as they are made, and the sweep at start-up that
// removes what a power cut left in them. Win32 side; the record's format is in partial_files.h.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

// "TarvixTool\partial-folders.txt" under the local (not roaming) application data: the folders are
// this machine's (its drive letters, its mounted shares), and the temporary folder is not kept,
// cleaning tools empty it. Empty when the system names no such folder.
std::wstring DefaultPartialRecordPath();

// Makes `path` the record this process keeps; empty: nothing is recorded (as before the first
// call). Called at start-up, before any file is written.
void UsePartialRecord(const std::wstring& path);

// Before the first partial file in `folder` (empty: the current one) in this process: appends the
// folder to the record and flushes it. Safe from any thread; a record that cannot be written
// stops nothing (the first failure is logged).
void RecordPartialFolder(const std::wstring& folder);

struct PartialSweepResult {
    size_t removed = 0;      // files removed
    size_t foldersKept = 0;  // folders left in the record for the next start
};

// Reads the record, removes from each folder the hidden files named as partial files of another
// process (one log line each), and leaves in the record only the folders that may still hold
// one (a folder it could not list, a file it could not remove or that is this process's) and
// those this process recorded itself. Stops early, keeping what it did not reach, once `stop`
// is set.
PartialSweepResult SweepPartialFiles(DWORD ownProcessId, const std::atomic<bool>* stop = nullptr);

// The sweep for this process, on a thread of its own: a folder may be a slow network share.
void StartPartialSweep();
// Asks the sweep to stop and waits up to waitMs; false when it is still running.
bool StopPartialSweep(DWORD waitMs);
