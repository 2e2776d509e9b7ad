/*
 * Checks WakeWord's wait against a word read earlier with seen(): a ring since then ends the wait
 * at once, a ring wakes a sleeping waiter, and a timeout ends a wait that is never rung.
 */
#include "core/wake_word.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zentrio {
namespace {

// A day: a wait that is not woken hangs the test instead of passing late.
constexpr int64_t kForeverUs = 86'400'000'000;

TEST(WakeWord, ARingSinceTheWordWasSeenEndsTheWaitAtOnce) {
    WakeWord w;
    const uint32_t seen = w.seen();
    w.ring();
    w.wait(seen, kForeverUs);
    EXPECT_NE(w.seen(), seen);
    EXPECT_FALSE(w.has_waiters());
}

TEST(WakeWord, ASleepingWaiterIsWokenByTheRing) {
    WakeWord w;
    std::atomic<bool> ready{false};
    std::thread waiter([&] {
        for (;;) {
            // The word is read before ready is checked, so a ring that follows ready is either
            // seen here or changes the word the wait compares against.
            const uint32_t seen = w.seen();
            if (ready.load()) return;
            w.wait(seen, kForeverUs);
        }
    });
    while (!w.has_waiters()) std::this_thread::yield();
    ready.store(true);
    w.ring();
    waiter.join();
    EXPECT_FALSE(w.has_waiters());
}

TEST(WakeWord, ATimeoutEndsAWaitNobodyRings) {
    WakeWord w;
    w.wait(w.seen(), 1000);
    w.wait(w.seen(), 0);
    EXPECT_FALSE(w.has_waiters());
}

}  // namespace
}  // namespace zentrio
