// Long work on files runs as a job: its files are worked on by several threads while the UI
// thread goes on handling the wheel, the tray and the settings window; one job at a time, and an
// action asked for meanwhile waits its turn. Win32 side.
#pragma once

#include <cstddef>
#include <functional>

// True while a job's body runs (on the UI thread, waiting for its workers).
bool JobRunning();

// When a job runs, `action` is queued behind it (the tray tooltip says so) and true comes back:
// the caller returns at once. False when no job runs: the caller goes on itself.
bool QueueBehindRunningJob(const wchar_t* shortName, std::function<void()> action);

// Runs `body` as the job, then every action that queued up behind it, in the order they came.
void RunAsJob(const std::function<void()>& body);

// Works on items 0 .. count - 1: work(i) on worker threads (one per core, at most 4, each with
// COM of its own), commit(i) here on the calling thread, strictly in item order, as results
// arrive. What an item logs on its worker is kept and written just before its commit, so each
// item's lines stay together and in item order. Messages are handled meanwhile, and the tray
// tooltip counts the committed items. At most one result per worker waits to be committed.
void RunOrderedBatch(const wchar_t* shortName, size_t count, const std::function<void(size_t)>& work,
                     const std::function<void(size_t)>& commit);
