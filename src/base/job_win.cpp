#include "base/job_win.h"

#include <windows.h>
#include <objbase.h>

#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log_line.h"
#include "base/notify_win.h"
#include "base/ordered_work.h"
#include "base/win_handles.h"

namespace {

constexpr unsigned kMaxWorkers = 4;

bool jobRunning = false;
bool quitRequested = false;
std::deque<std::function<void()>> queuedActions;

// Handles whatever arrived for this thread's windows. A quit request is put back for the main
// loop, which ends the program once the job is done; until then no more messages are taken.
void PumpMessages() {
    if (quitRequested) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitRequested = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

bool JobRunning() { return jobRunning; }

bool QueueBehindRunningJob(const wchar_t* shortName, std::function<void()> action) {
    if (!jobRunning) return false;
    queuedActions.push_back(std::move(action));
    LogMessage(L"%ls: waiting for the running job (%zu queued)", shortName, queuedActions.size());
    ShowActionWaiting(shortName);
    return true;
}

void RunAsJob(const std::function<void()>& body) {
    jobRunning = true;
    body();
    jobRunning = false;
    // Each waiting action runs as a job of its own, and whatever queues behind that one runs
    // after it, before the next of these.
    while (!queuedActions.empty()) {
        std::function<void()> next = std::move(queuedActions.front());
        queuedActions.pop_front();
        next();
    }
}

void RunOrderedBatch(const wchar_t* shortName, size_t count, const std::function<void(size_t)>& work,
                     const std::function<void(size_t)>& commit) {
    if (count == 0) return;
    ScopedHandle progressed(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const unsigned threads = WorkerCount(count, std::thread::hardware_concurrency(), kMaxWorkers);
    OrderedWork::Hooks hooks;
    // Each worker uses COM for itself (WIC, streams); the UI thread's apartment is not shared.
    hooks.threadStart = [] { CoInitializeEx(nullptr, COINIT_MULTITHREADED); };
    hooks.threadEnd = [] { CoUninitialize(); };
    HANDLE event = progressed.get();
    hooks.itemDone = [event] {
        if (event) SetEvent(event);
    };

    size_t committed = 0;
    bool tipShown = false;
    std::wstring lastTip;
    // "<action> n / N", with the actions waiting behind this job counted, so the tray says both.
    const auto showProgress = [&] {
        if (count < 2 && queuedActions.empty()) return;
        std::wstring label = shortName;
        if (!queuedActions.empty()) label += L" (+" + std::to_wstring(queuedActions.size()) + L" menunggu)";
        const std::wstring tip = label + L"\n" + std::to_wstring(committed);
        if (tip == lastTip) return;
        lastTip = tip;
        ShowActionProgress(label.c_str(), committed, count);
        tipShown = true;
    };
    showProgress();
    std::vector<std::string> logs(count);
    const auto logged = [&](size_t i) {
        LogCapture capture(logs[i]);
        work(i);
    };
    OrderedWork batch(count, threads, logged, hooks);
    while (!batch.AllTaken()) {
        while (std::optional<size_t> item = batch.TakeNext()) {
            WriteLogLines(logs[*item]);
            logs[*item] = {};
            commit(*item);
            ++committed;
            showProgress();
        }
        if (batch.AllTaken()) break;
        // A short timeout as well: an item may finish between the last look and the wait.
        if (event && quitRequested) {
            WaitForSingleObject(event, 100);
        } else if (event) {
            MsgWaitForMultipleObjectsEx(1, &event, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        } else {
            Sleep(10);
        }
        PumpMessages();
        showProgress();
    }
    if (tipShown) RestoreTrayTip();
}
