// Items worked on by several threads and handed back strictly in their order, so that what the
// user sees (names, log lines, pages) comes out as if one thread had done them one by one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// How many threads a batch of `items` gets on a machine with `cores` (0: unknown): one per core,
// at most `cap`, never more than there are items, and at least one.
unsigned WorkerCount(size_t items, unsigned cores, unsigned cap);

class OrderedWork {
public:
    struct Hooks {
        std::function<void()> threadStart;  // on each worker before its first item
        std::function<void()> threadEnd;    // on each worker after its last item
        std::function<void()> itemDone;     // on a worker after each item; may wake the taker
    };
    // Starts `threads` workers calling work(i) for i = 0, 1, ... count - 1. A worker starts item i
    // only while fewer than `threads` finished items wait to be taken, so at most `threads`
    // results are held at any time, however slow the taker or an early item is.
    OrderedWork(size_t count, unsigned threads, std::function<void(size_t)> work, Hooks hooks = {});
    // Waits for the workers to finish the items they are on; items not yet started are left
    // alone, so a taker that stops early does not wait for the rest of the batch.
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // The next item in order when it is finished, without waiting; nothing otherwise.
    std::optional<size_t> TakeNext();
    // Waits until the next item in order is finished and takes it; nothing when all are taken.
    std::optional<size_t> WaitNext();
    bool AllTaken() const;

private:
    void WorkerLoop();

    const size_t count_;
    const unsigned window_;
    std::function<void(size_t)> work_;
    Hooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> finished_;
    size_t next_ = 0;   // the next item a worker starts
    size_t taken_ = 0;  // items handed back so far
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
