/*
 * Runs work(i) for items 0 to count-1 on a few threads and lets one taker collect the finished
 * items strictly by index. All shared state (next_, taken_, finished_, closing_) sits under
 * mutex_, and the single condition variable wakes both sides. A worker stops starting items once
 * next_ reaches taken_ + window_, so each TakeNext or WaitNext that advances taken_ frees a slot
 * and must notify. The destructor raises closing_ and joins, so items not yet started are never
 * run.
 */
#include "base/ordered_work.h"

#include <algorithm>

unsigned WorkerCount(size_t items, unsigned cores, unsigned cap) {
    size_t n = cores == 0 ? 1 : cores;
    // Example: 3 items, 8 cores, cap 4 gives min(8, 4, 3) = 3; 0 items gives 0, lifted to 1 on the
    // next line.
    n = std::min<size_t>({n, cap == 0 ? 1 : cap, items});
    return static_cast<unsigned>(std::max<size_t>(n, 1));
}

OrderedWork::OrderedWork(size_t count, unsigned threads, std::function<void(size_t)> work, Hooks hooks)
    : count_(count), window_(std::max(threads, 1u)), work_(std::move(work)), hooks_(std::move(hooks)),
      finished_(count, false) {
    // No more threads than items; a count of 0 starts none.
    const unsigned started = static_cast<unsigned>(std::min<size_t>(window_, count));
    threads_.reserve(started);
    for (unsigned i = 0; i < started; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

OrderedWork::~OrderedWork() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker cannot check its wait condition and then miss this
        // change.
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void OrderedWork::WorkerLoop() {
    if (hooks_.threadStart) hooks_.threadStart();
    for (;;) {
        size_t item = 0;
        {
            std::unique_lock lock(mutex_);
            // Items finished but not taken hold their results; past the window a worker waits.
            changed_.wait(lock, [this] { return closing_ || next_ >= count_ || next_ < taken_ + window_; });
            if (closing_ || next_ >= count_) break;
            item = next_++;
        }
        work_(item);
        {
            std::lock_guard lock(mutex_);
            finished_[item] = true;
        }
        // Wakes a WaitNext blocked on this item's finished flag.
        changed_.notify_all();
        if (hooks_.itemDone) hooks_.itemDone();
    }
    if (hooks_.threadEnd) hooks_.threadEnd();
}

std::optional<size_t> OrderedWork::TakeNext() {
    std::optional<size_t> item;
    {
        std::lock_guard lock(mutex_);
        if (taken_ < count_ && finished_[taken_]) item = taken_++;
    }
    // Taking frees one window slot for a waiting worker.
    if (item) changed_.notify_all();
    return item;
}

std::optional<size_t> OrderedWork::WaitNext() {
    std::optional<size_t> item;
    {
        std::unique_lock lock(mutex_);
        // taken_ >= count_ is tested first, so finished_ is never indexed past its end.
        changed_.wait(lock, [this] { return taken_ >= count_ || finished_[taken_]; });
        if (taken_ < count_) item = taken_++;
    }
    if (item) changed_.notify_all();
    return item;
}

bool OrderedWork::AllTaken() const {
    std::lock_guard lock(mutex_);
    return taken_ >= count_;
}
