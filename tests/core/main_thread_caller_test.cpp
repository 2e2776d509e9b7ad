#include "core/main_thread_caller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using zentrio::HeadlessMainThreadCaller;

TEST(HeadlessMainThreadCaller, WorkerWaitsUntilTheMainLoopRanTheCall) {
    HeadlessMainThreadCaller caller;
    std::thread::id ran_on;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        EXPECT_TRUE(caller.call([&] { ran_on = std::this_thread::get_id(); }));
        returned = true;
    });
    while (caller.process_pending(50) == 0) {
    }
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(HeadlessMainThreadCaller, RunsInlineOnTheMainThreadAndReleasesWorkersAtShutdown) {
    HeadlessMainThreadCaller caller;
    int n = 0;
    EXPECT_TRUE(caller.call([&] { ++n; }));
    EXPECT_EQ(n, 1);
    std::atomic<bool> result{true};
    std::thread worker([&] { result = caller.call([&] { ++n; }); });
    // Shut down only once the worker waits on its queued call, so that it is
    // released from the wait rather than refused at the door.
    while (caller.pending() == 0) std::this_thread::yield();
    caller.shutdown();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(caller.pending(), 0u) << "the released call is taken back out";
    EXPECT_EQ(caller.process_pending(), 0);
    EXPECT_EQ(n, 1);
    // Calls after the shutdown are refused.
    result = true;
    std::thread late([&] { result = caller.call([&] { ++n; }); });
    late.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(n, 1);
}

// A shutdown while a worker's call runs (from inside it, as a STOP that ends
// the program would) must not let the worker return: its call and what it
// refers to live in the worker's frame until it does.
TEST(HeadlessMainThreadCaller, AShutdownDuringACallReleasesTheWorkerOnlyWhenItHasRun) {
    HeadlessMainThreadCaller caller;
    std::atomic<bool> finished{false}, returned_early{false};
    std::atomic<bool> result{false};
    std::thread worker([&] {
        result = caller.call([&] {
            caller.shutdown();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        returned_early = !finished;
    });
    while (caller.process_pending(50) == 0) {
    }
    worker.join();
    EXPECT_FALSE(returned_early);
    EXPECT_TRUE(result);
}
