#include "analysis/usb_reader/completion_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace zentrio {
namespace {

constexpr int64_t kBytes = 1 << 20;
constexpr int64_t kTransferUs = 375'000;  // 1 MiB at about 22 Mbit/s

TEST(CompletionClock, PromptSightingsAreTakenAsTheyAre) {
    CompletionClock c;
    for (int k = 1; k <= 50; ++k) EXPECT_EQ(c.complete(kBytes, k * kTransferUs), k * kTransferUs);
}

TEST(CompletionClock, ALateReaderDoesNotMoveTheCompletions) {
    // Most sightings within 2 ms; now and then the reader is kept off the
    // CPU for up to 300 ms (and the next completion is seen right after).
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> prompt(0, 2'000), stall(50'000, 300'000);
    CompletionClock c;
    int64_t worst = 0;
    for (int k = 1; k <= 400; ++k) {
        const int64_t truth = k * kTransferUs;
        const int64_t seen = truth + (k % 17 == 0 ? stall(rng) : prompt(rng));
        const int64_t when = c.complete(kBytes, seen);
        EXPECT_LE(when, seen);
        if (k > 3) worst = std::max(worst, std::abs(when - truth));
    }
    EXPECT_LT(worst, 5'000);
}

TEST(CompletionClock, StartsAgainAfterAStop) {
    CompletionClock c;
    for (int k = 1; k <= 10; ++k) c.complete(kBytes, k * kTransferUs);
    c.clear();
    // The stream resumed 2 s later: no line through the time before.
    const int64_t resume = 10 * kTransferUs + 2'000'000;
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(c.complete(kBytes, resume + k * kTransferUs), resume + k * kTransferUs);
}

}  // namespace
}  // namespace zentrio
