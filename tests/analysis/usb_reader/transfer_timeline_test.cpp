/*
 * Checks how TransferTimeline turns a byte position in the store into an arrival time. Each add
 * records one transfer as a generation, a start and end byte and a start and end time in
 * microseconds; arrival_us places a packet's end byte linearly inside the transfer holding it,
 * clamps positions past the newest transfer to its end time, and returns nothing before any
 * transfer is added. Only the newest kTransfers entries are kept, and clear empties them.
 */
#include "analysis/usb_reader/transfer_timeline.h"

#include <gtest/gtest.h>

namespace zentrio {
namespace {

TEST(TransferTimeline, PacketsAreTimedByTheirPositionInTheirTransfer) {
    TransferTimeline t;
    EXPECT_FALSE(t.arrival_us(0, 188).has_value());
    // Generation 0 ends with a transfer at 1880; generation 1 starts at 0.
    t.add(0, 0, 1880, 1'000'000, 1'010'000);     // 10 packets over 10 ms
    t.add(0, 1880, 3760, 1'010'000, 1'030'000);  // 10 packets over 20 ms
    t.add(1, 0, 940, 1'030'000, 1'035'000);      // 5 packets over 5 ms
    struct Case {
        const char* name;
        int32_t generation;
        int32_t end;
        int64_t want_us;
    };
    // Worked example: the third packet of the second transfer ends 564 of its 1880 bytes in, so
    // 564 / 1880 × 20,000 us = 6,000 us after 1,010,000.
    const Case cases[] = {
        {"first packet", 0, 188, 1'001'000},
        {"last of the first transfer", 0, 1880, 1'010'000},
        {"second transfer, third packet", 0, 1880 + 3 * 188, 1'016'000},
        {"new generation", 1, 376, 1'032'000},
        {"back in the old generation", 0, 3760, 1'030'000},
        {"packet straddling two transfers", 0, 1880 + 100, 1'010'000 + 20'000 * 100 / 1880},
        {"beyond what was received", 1, 2000, 1'035'000},
    };
    for (const Case& c : cases) EXPECT_EQ(t.arrival_us(c.generation, c.end), c.want_us) << c.name;
}

TEST(TransferTimeline, OlderThanTheRingGetsTheOldestTimeAndClearForgetsAll) {
    TransferTimeline t;
    for (int i = 0; i < TransferTimeline::kTransfers + 10; ++i)
        t.add(0, i * 188, (i + 1) * 188, 1'000'000 + i * 1000, 1'001'000 + i * 1000);
    EXPECT_EQ(t.count(), TransferTimeline::kTransfers);
    // Transfers 0 to 9 have left the ring, so a byte inside them gets the start time of transfer
    // 10, the oldest one kept.
    EXPECT_EQ(t.arrival_us(0, 188), 1'010'000);  // the oldest kept transfer's start
    EXPECT_EQ(t.arrival_us(0, 20 * 188), 1'020'000);
    t.add(0, 5000, 5000, 0, 0);  // empty: ignored
    EXPECT_EQ(t.count(), TransferTimeline::kTransfers);
    t.clear();
    EXPECT_FALSE(t.arrival_us(0, 188).has_value());
}

}  // namespace
}  // namespace zentrio
