#include "core/stream_clock.h"

#include <gtest/gtest.h>

using zentrio::StreamClock;

TEST(StreamClock, NominalRateUntilPcrsThenFollowsThem) {
    std::atomic<uint64_t> pos{0};
    StreamClock clock(pos, 8'000'000);  // 1 byte per µs
    EXPECT_EQ(clock.tick_ms(), 1000u);
    pos = 50'000;
    EXPECT_EQ(clock.tick_ms(), 1050u);

    // PCRs 40 ms apart every 100,000 bytes: 20 Mbit/s. The nominal rate ran
    // ahead, so time holds until the stream catches up, then follows the PCRs.
    clock.on_pcr(0x100, 27'000'000, 50'000, false);
    clock.on_pcr(0x100, 27'000'000 + 40 * 27'000, 150'000, false);
    EXPECT_TRUE(clock.has_pcr_rate());
    EXPECT_NEAR(clock.rate_bps(), 20e6, 1);
    EXPECT_EQ(clock.time_at(150'000), 1'150'000);
    EXPECT_EQ(clock.time_at(200'000), 1'150'000);
    EXPECT_EQ(clock.time_at(400'000), 1'190'000);  // 1090 ms + 250,000 bytes at 20 Mbit/s

    // Another PID's PCRs do not steer the clock; a backwards PCR only re-anchors.
    clock.on_pcr(0x200, 0, 450'000, false);
    clock.on_pcr(0x100, 5, 500'000, false);
    EXPECT_NEAR(clock.rate_bps(), 20e6, 1);
    EXPECT_EQ(clock.time_at(550'000), 1'250'000);
}

TEST(StreamClock, ALeapOfThePcrIsANewTimeBaseNotARate) {
    std::atomic<uint64_t> pos{0};
    StreamClock clock(pos, 20'000'000);
    // 20 Mbit/s: 100,000 bytes every 40 ms.
    for (int i = 0; i < 5; ++i) clock.on_pcr(0x100, i * 40 * 27'000, 100'000 * (i + 1), false);
    EXPECT_EQ(clock.time_at(500'000), 1'200'000);
    // A splice: the next PCR is 900 ms on, though its bytes took 40 ms.
    clock.on_pcr(0x100, 1060 * 27'000, 600'000, false);
    EXPECT_NEAR(clock.rate_bps(), 20e6, 1);
    EXPECT_EQ(clock.time_at(600'000), 1'240'000);
    clock.on_pcr(0x100, 1100 * 27'000, 700'000, false);
    EXPECT_NEAR(clock.rate_bps(), 20e6, 1);
    EXPECT_EQ(clock.time_at(700'000), 1'280'000);
}
