// Long work on files runs as a job on a thread of its own, one job at a time in the order the
// user chose them; the UI thread only starts jobs, shows their progress and shows their results,
// which come back to it as posted messages. Win32 side.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/batch_outcome.h"

// UI thread. Queues `body` to run on the job thread after the jobs queued before it, at once when
// none runs. `shortName` is the tray's word for it ("Compress").
void QueueJob(const wchar_t* shortName, std::function<void()> body);

// UI thread. True from the moment a job is queued until the end of the last one has been handled
// here (its balloons shown before).
bool JobRunning();
// UI thread. The running job's short name; empty when none runs.
std::wstring RunningJobName();
// UI thread. Asks the running job to stop; the jobs queued behind it run afterwards as usual.
void CancelRunningJob();
// UI thread, at exit or at the end of the session: cancels the running job, drops the queue and
// waits up to `waitMs` for the job's threads. False when they did not end in time.
bool StopAllJobs(DWORD waitMs);

// Any thread. Whether the running job was asked to stop. Work checks it between items and inside
// long writes; a file being written when it turns true is given up and removed.
bool JobCancelled();

// Any thread. `task` runs on the UI thread, after what was posted before it; on the UI thread
// itself (or before any job was queued) it runs at once.
void RunOnUiThread(std::function<void()> task);
// A balloon from the job, shown by the UI thread.
void PostBalloon(std::wstring title, std::wstring text);
// The closing balloon of a batch, shown by the UI thread.
void PostBatchOutcome(const wchar_t* action, const BatchOutcome& outcome);
// "n / N" of the running job in the tray tooltip, shown by the UI thread.
void PostJobProgress(size_t done, size_t total);

// On the job thread. Works on inputs[0 .. N-1]: work(i) on worker threads (one per core, at most 4,
// below normal priority, each with COM of its own), then commit(i) here, strictly in input order,
// as results arrive; commit says whether item i gave its output. What an item logs on its worker
// is written just before its commit, so each item's lines stay together and in order. An exception
// while an item is worked on or committed fails that item alone, with a log line. A cancel stops
// the commits at once and leaves items not yet started alone. The tooltip counts the items.
BatchOutcome RunOrderedBatch(const wchar_t* shortName, const std::vector<std::wstring>& inputs,
                             const std::function<void(size_t)>& work, const std::function<bool(size_t)>& commit);
