#include "analysis/usb_reader/transfer_sizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zentrio {
namespace {

// Feeds full transfers at a steady rate until the size stops changing.
int64_t settle(TransferSizer& s, double bps, int transfers = 200) {
    for (int i = 0; i < transfers; ++i) {
        const int64_t bytes = s.size();
        s.filled(bytes, std::llround(double(bytes) * 8e6 / bps));
    }
    return s.size();
}

double fill_ms(int64_t bytes, double bps) {
    return double(bytes) * 8e3 / bps;
}

TEST(TransferSizer, SettlesWhereATransferFillsIn25To50Ms) {
    struct Case {
        double bps;
        bool fast_start;
    };
    // From the SI-only multiplex to the fastest stream the receiver carries.
    const Case cases[] = {{148e3, false}, {2e6, false},  {4.5e6, false}, {25e6, true},
                          {80e6, true},   {300e6, true}, {5e6, true}};
    for (const Case& c : cases) {
        TransferSizer s(512, 0);
        s.restart(c.fast_start);
        const int64_t size = settle(s, c.bps);
        EXPECT_EQ(size % 512, 0) << c.bps;
        // Near the 50 ms target: with every transfer in flight that long, the
        // margin for a reader kept off the CPU.
        EXPECT_GE(fill_ms(size, c.bps), 25) << c.bps;
        EXPECT_LE(fill_ms(size, c.bps), std::max(50.0, fill_ms(1024, c.bps))) << c.bps;
        EXPECT_LE(size, 4'194'304);
        EXPECT_NEAR(s.measured_bps(), c.bps, c.bps * 1e-3);
    }
}

TEST(TransferSizer, StartsSmallAndKeepsWithinItsBounds) {
    TransferSizer s(512, 0);
    EXPECT_EQ(s.size(), 4096);  // 28 ms at 1.2 Mbit/s, 221 ms at 148 kbit/s
    s.restart(true);
    EXPECT_EQ(s.size(), 524288);
    // Slower than the smallest size fills in 50 ms: two endpoint packets.
    EXPECT_EQ(settle(s, 20e3), 1024);
    // Faster than the cap fills in 20 ms: the cap.
    EXPECT_EQ(settle(s, 4e9, 50'000), 4'194'304);
    // Endpoint packets larger than the smallest size: one packet.
    TransferSizer big(1024 * 3, 0);
    EXPECT_EQ(settle(big, 10e3), 3072);
}

TEST(TransferSizer, FollowsARateChangeAndStartsOverOnRestart) {
    TransferSizer s(512, 0);
    s.restart(true);
    const int64_t fast = settle(s, 200e6);
    EXPECT_GE(fill_ms(fast, 200e6), 20);
    // The rate drops to a tenth: the next window shrinks the size.
    const int64_t slow = settle(s, 20e6);
    EXPECT_LT(slow, fast);
    EXPECT_GE(fill_ms(slow, 20e6), 20);
    EXPECT_LE(fill_ms(slow, 20e6), 100);
    // One window that looks ten times faster changes nothing; a rise that
    // lasts doubles the size every second window until it is in the band.
    const int64_t settled = s.size();
    s.filled(settled * 10, std::llround(double(settled) * 8e6 / 20e6));
    s.filled(settled * 10, std::llround(double(settled) * 8e6 / 20e6));
    EXPECT_EQ(s.size(), settled);
    settle(s, 20e6);
    EXPECT_EQ(s.size(), settled);
    // Likewise one window that looks ten times slower (a line catching up
    // with packets lost meanwhile).
    for (int i = 0; i < 2; ++i) s.filled(settled, std::llround(double(settled) * 8e6 / 2e6));
    settle(s, 20e6);
    EXPECT_EQ(s.size(), settled);
    const int64_t risen = settle(s, 100e6, 400);
    EXPECT_GE(fill_ms(risen, 100e6), 20);
    EXPECT_LE(fill_ms(risen, 100e6), 100);
    s.restart(false);
    EXPECT_EQ(s.size(), 4096);
    EXPECT_EQ(s.measured_bps(), 0);
}

TEST(TransferSizer, GrowsAtMostEightfoldAStepAndSurvivesInstantCompletions) {
    TransferSizer s(512, 0);
    // Two transfers seen at once: the second measured at 0 us. The window
    // holds both, so the rate is the mean over them.
    s.filled(4096, 400);
    s.filled(4096, 0);
    EXPECT_EQ(s.size(), 4096);  // 0.4 ms is no window yet
    // A window that says 1.6 Gbit/s grows the size eightfold only.
    s.filled(4'000'000, 20'000);
    EXPECT_EQ(s.size(), 4096 * 8);
    // Nothing but zero durations: no window closes, the size stays.
    TransferSizer z(512, 0);
    for (int i = 0; i < 100; ++i) z.filled(4096, 0);
    EXPECT_EQ(z.size(), 4096);
}

TEST(TransferSizer, TheUsersPacketCountWins) {
    TransferSizer s(512, 2048);
    EXPECT_FALSE(s.automatic());
    EXPECT_EQ(s.size(), 1'048'576);
    settle(s, 148e3);
    s.restart(false);
    EXPECT_EQ(s.size(), 1'048'576);
    // Capped at 4 MiB.
    EXPECT_EQ(TransferSizer(512, 8192 * 2).size(), 4'194'304);
}

}  // namespace
}  // namespace zentrio
