#include "core/main_thread_caller.h"

#include <gtest/gtest.h>

#include <atomic>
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
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    caller.shutdown();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(n, 1);
}
