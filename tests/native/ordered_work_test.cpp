// Work on several threads handed back in order: order, the bound on held results, the hooks, and
// a taker that stops early.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/ordered_work.h"

namespace {

using namespace std::chrono_literals;

TEST(WorkerCount, OnePerCoreCappedByItemsAndLimit) {
    struct Case {
        size_t items;
        unsigned cores, cap, expected;
    } const cases[] = {
        {300, 8, 4, 4}, {300, 2, 4, 2}, {3, 8, 4, 3}, {1, 8, 4, 1},
        {0, 8, 4, 1},   // nothing to do still names one thread; none is started for it
        {10, 0, 4, 1},  // the core count unknown
        {10, 4, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkerCount(c.items, c.cores, c.cap), c.expected) << c.items << " " << c.cores << " " << c.cap;
    }
}

TEST(OrderedWork, HandsBackInOrderWithAtMostWindowResultsHeld) {
    struct Case {
        const char* name;
        size_t count;
        unsigned threads;
        bool firstIsSlow;  // item 0 takes long: later items finish first and must wait
    } const cases[] = {
        {"one thread", 7, 1, false},
        {"more threads than items", 3, 4, true},
        {"slow first item", 12, 3, true},
        {"many items", 40, 4, false},
        {"nothing to do", 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::atomic<int>> calls(c.count);
        std::atomic<int> running{0}, maxRunning{0}, held{0}, maxHeld{0};
        std::vector<size_t> order;
        {
            OrderedWork work(c.count, c.threads, [&](size_t i) {
                const int now = ++running;
                for (int seen = maxRunning; now > seen && !maxRunning.compare_exchange_weak(seen, now);) {}
                std::this_thread::sleep_for(i == 0 && c.firstIsSlow ? 60ms : 2ms);
                ++calls[i];
                --running;
                const int h = ++held;
                for (int seen = maxHeld; h > seen && !maxHeld.compare_exchange_weak(seen, h);) {}
            });
            while (std::optional<size_t> i = work.WaitNext()) {
                --held;
                order.push_back(*i);
                std::this_thread::sleep_for(1ms);  // a taker slower than the workers
            }
            EXPECT_TRUE(work.AllTaken());
            EXPECT_FALSE(work.TakeNext().has_value());
        }
        ASSERT_EQ(order.size(), c.count);
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(order[i], i);
            EXPECT_EQ(calls[i], 1) << i;
        }
        EXPECT_LE(maxRunning, static_cast<int>(c.threads));
        // The taker counts an item it has just taken a moment after the workers may start the
        // next one, so the count may show one more than the window holds.
        EXPECT_LE(maxHeld, static_cast<int>(c.threads) + 1);
    }
}

TEST(OrderedWork, TakeNextNeverWaitsAndHooksRunOncePerThread) {
    std::atomic<int> starts{0}, ends{0}, done{0};
    std::atomic<bool> release{false};
    {
        OrderedWork::Hooks hooks;
        hooks.threadStart = [&] { ++starts; };
        hooks.threadEnd = [&] { ++ends; };
        hooks.itemDone = [&] { ++done; };
        OrderedWork work(5, 2, [&](size_t) {
            while (!release) std::this_thread::sleep_for(1ms);
        }, hooks);
        EXPECT_FALSE(work.TakeNext().has_value());  // nothing is finished while the items are held up
        release = true;
        size_t taken = 0;
        while (work.WaitNext()) ++taken;
        EXPECT_EQ(taken, 5u);
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(done, 5);
}

TEST(OrderedWork, ATakerThatStopsEarlyDoesNotWaitForTheRest) {
    std::atomic<int> started{0};
    {
        OrderedWork work(100, 2, [&](size_t) {
            ++started;
            std::this_thread::sleep_for(1ms);
        });
        ASSERT_TRUE(work.WaitNext().has_value());
    }
    // One taken, two more may be held, and one more may have started as the first was taken.
    EXPECT_LE(started, 4);
}

}  // namespace
