#include "base/job_win.h"

#include <objbase.h>

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "base/log_line.h"
#include "base/notify_win.h"
#include "base/ordered_work.h"
#include "base/win_handles.h"

namespace {

constexpr unsigned kMaxWorkers = 4;
// A job's thread posts its end as its last step; this only covers the moment it takes to return.
constexpr DWORD kEndedJoinMs = 5000;

constexpr UINT WM_APP_JOBTASK = WM_APP + 0x50;   // lParam: a std::function<void()> to run and free
constexpr UINT WM_APP_JOBENDED = WM_APP + 0x51;  // wParam: the serial of the job that ended

const wchar_t kJobWindowClass[] = L"TarvixJobWindow";

struct Job {
    std::wstring name;
    std::function<void()> body;
};

// What the job thread is handed; it owns it.
struct JobStart {
    std::wstring name;
    std::function<void()> body;
    unsigned serial;
};

// Only the UI thread touches these, except the window and thread id, set before any job starts.
HWND jobWindow = nullptr;
DWORD uiThreadId = 0;
std::deque<Job> queuedJobs;
std::wstring runningName;
ScopedHandle runningThread;
unsigned runningSerial = 0;
size_t progressDone = 0, progressTotal = 0;

std::atomic<bool> cancelRequested{false};

void ShowJobTip() {
    if (!runningThread) return;
    std::wstring label = runningName;
    if (cancelRequested) {
        label += L": membatalkan...";
        ShowTrayTip(label.c_str());
        return;
    }
    if (!queuedJobs.empty()) label += L" (+" + std::to_wstring(queuedJobs.size()) + L" menunggu)";
    ShowActionProgress(label.c_str(), progressDone, progressTotal);
}

DWORD WINAPI JobThreadProc(void* param) {
    std::unique_ptr<JobStart> job(static_cast<JobStart*>(param));
    // The desktop and the mouse hook come first; a batch only takes what is left.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        job->body();
    } catch (const std::exception& e) {
        LogMessage(L"%ls: the job stopped on an error: %hs", job->name.c_str(), e.what());
    } catch (...) {
        LogMessage(L"%ls: the job stopped on an unknown error", job->name.c_str());
    }
    const unsigned serial = job->serial;
    job.reset();  // what the body captured goes with the job, not with the next one
    if (SUCCEEDED(com)) CoUninitialize();
    PostMessageW(jobWindow, WM_APP_JOBENDED, serial, 0);
    return 0;
}

void StartNextJob() {
    while (!runningThread && !queuedJobs.empty()) {
        Job next = std::move(queuedJobs.front());
        queuedJobs.pop_front();
        cancelRequested = false;
        progressDone = progressTotal = 0;
        auto* start = new JobStart{next.name, std::move(next.body), ++runningSerial};
        runningThread.reset(CreateThread(nullptr, 0, JobThreadProc, start, 0, nullptr));
        if (!runningThread) {
            LogMessage(L"%ls: the job thread did not start, err=%lu", next.name.c_str(), GetLastError());
            delete start;
            continue;
        }
        runningName = std::move(next.name);
    }
}

void JobEnded(unsigned serial) {
    // An end that StopAllJobs already waited for, or that belongs to an earlier job.
    if (!runningThread || serial != runningSerial) return;
    WaitForSingleObject(runningThread.get(), kEndedJoinMs);
    runningThread.reset();
    runningName.clear();
    cancelRequested = false;
    RestoreTrayTip();
    StartNextJob();
}

LRESULT CALLBACK JobWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_APP_JOBTASK: {
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
        if (task && *task) (*task)();
        return 0;
    }
    case WM_APP_JOBENDED: JobEnded(static_cast<unsigned>(wParam)); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The window the job posts to lives on the thread that queued the first job: the UI thread.
bool EnsureJobWindow() {
    if (jobWindow) return true;
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = JobWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kJobWindowClass;
    RegisterClassExW(&wc);
    uiThreadId = GetCurrentThreadId();
    jobWindow = CreateWindowExW(0, kJobWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!jobWindow) LogMessage(L"QueueJob: CreateWindowExW failed, err=%lu", GetLastError());
    return jobWindow != nullptr;
}

void LogItemFault(const wchar_t* shortName, const std::wstring& input, const char* what) {
    LogMessage(L"%ls: FAILED for %ls: %hs", shortName, input.c_str(), what);
}

}  // namespace

void QueueJob(const wchar_t* shortName, std::function<void()> body) {
    if (!EnsureJobWindow()) return;
    queuedJobs.push_back({shortName, std::move(body)});
    if (runningThread) {
        LogMessage(L"%ls: waiting for the running job (%zu queued)", shortName, queuedJobs.size());
        ShowActionWaiting(shortName);
        return;
    }
    StartNextJob();
}

bool JobRunning() { return runningThread || !queuedJobs.empty(); }

std::wstring RunningJobName() { return runningThread ? runningName : std::wstring(); }

void CancelRunningJob() {
    if (!runningThread || cancelRequested) return;
    cancelRequested = true;
    LogMessage(L"%ls: cancelled by the user", runningName.c_str());
    ShowJobTip();
}

bool StopAllJobs(DWORD waitMs) {
    if (!queuedJobs.empty()) LogMessage(L"StopAllJobs: %zu queued jobs dropped", queuedJobs.size());
    queuedJobs.clear();
    if (!runningThread) return true;
    cancelRequested = true;
    if (WaitForSingleObject(runningThread.get(), waitMs) != WAIT_OBJECT_0) {
        if (waitMs > 0) LogMessage(L"StopAllJobs: %ls did not end within %lu ms", runningName.c_str(), waitMs);
        return false;
    }
    LogMessage(L"StopAllJobs: %ls ended", runningName.c_str());
    runningThread.reset();
    runningName.clear();
    cancelRequested = false;
    RestoreTrayTip();
    return true;
}

bool JobCancelled() { return cancelRequested; }

void RunOnUiThread(std::function<void()> task) {
    if (!jobWindow || GetCurrentThreadId() == uiThreadId) {
        task();
        return;
    }
    auto* posted = new std::function<void()>(std::move(task));
    if (!PostMessageW(jobWindow, WM_APP_JOBTASK, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void PostBalloon(std::wstring title, std::wstring text) {
    RunOnUiThread([title = std::move(title), text = std::move(text)] { ShowTrayBalloon(title.c_str(), text.c_str()); });
}

void PostBatchOutcome(const wchar_t* action, const BatchOutcome& outcome) {
    // The counts the balloon is about, for the record.
    LogMessage(L"%ls: %zu of %zu files written, %zu failed%ls", action, outcome.written, outcome.inputs, outcome.failed,
               outcome.cancelled ? L" (cancelled)" : L"");
    BalloonText b = DescribeBatchOutcome(action, outcome);
    PostBalloon(std::move(b.title), std::move(b.text));
}

void PostJobProgress(size_t done, size_t total) {
    RunOnUiThread([done, total] {
        progressDone = done;
        progressTotal = total;
        ShowJobTip();
    });
}

BatchOutcome RunOrderedBatch(const wchar_t* shortName, const std::vector<std::wstring>& inputs,
                             const std::function<void(size_t)>& work, const std::function<bool(size_t)>& commit) {
    BatchOutcome outcome;
    const size_t count = inputs.size();
    outcome.inputs = count;
    if (count == 0) return outcome;
    ScopedHandle progressed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const unsigned threads = WorkerCount(count, std::thread::hardware_concurrency(), kMaxWorkers);
    OrderedWork::Hooks hooks;
    // Each worker uses COM for itself (WIC, streams), and yields to the desktop like the job.
    hooks.threadStart = [] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    };
    hooks.threadEnd = [] { CoUninitialize(); };
    HANDLE event = progressed.get();
    hooks.itemDone = [event] {
        if (event) SetEvent(event);
    };

    std::vector<std::string> logs(count);
    std::vector<char> faulted(count, 0);  // one byte per item: workers write distinct elements
    const auto guarded = [&](size_t i) {
        LogCapture capture(logs[i]);
        if (JobCancelled()) return;  // nobody will commit it
        try {
            work(i);
        } catch (const std::exception& e) {
            faulted[i] = 1;
            LogItemFault(shortName, inputs[i], e.what());
        } catch (...) {
            faulted[i] = 1;
            LogItemFault(shortName, inputs[i], "unknown error");
        }
    };
    PostJobProgress(0, count);
    size_t done = 0;
    {
        OrderedWork batch(count, threads, guarded, hooks);
        while (!batch.AllTaken() && !JobCancelled()) {
            while (!JobCancelled()) {
                const std::optional<size_t> item = batch.TakeNext();
                if (!item) break;
                const size_t i = *item;
                WriteLogLines(logs[i]);
                logs[i] = {};
                bool written = false;
                if (!faulted[i]) {
                    try {
                        written = commit(i);
                    } catch (const std::exception& e) {
                        LogItemFault(shortName, inputs[i], e.what());
                    } catch (...) {
                        LogItemFault(shortName, inputs[i], "unknown error");
                    }
                }
                // A write given up for the cancel is no failure of the file; it just did not happen.
                if (!written && JobCancelled()) break;
                ++(written ? outcome.written : outcome.failed);
                PostJobProgress(++done, count);
            }
            // A short timeout as well: an item may finish between the last look and the wait.
            if (batch.AllTaken()) break;
            if (event) {
                WaitForSingleObject(event, 100);
            } else {
                Sleep(10);
            }
        }
        outcome.cancelled = done < count;
        if (outcome.cancelled) LogMessage(L"%ls: cancelled after %zu of %zu files", shortName, done, count);
        // Leaving the scope waits for the items the workers are on; their results are dropped.
    }
    return outcome;
}
