#include "analysis/etr/section_intervals.h"

#include <gtest/gtest.h>

#include "tests/support/analyser_fixture.h"

using namespace zentrio;
using test::AnalyserFixture;

TEST(SectionIntervals, PatEvery600msCountsEachPacketAfterTheFirstAndLogsTheGapLessTheTransfer) {
    AnalyserFixture a;
    a.state.values.transfer_ms = 40;
    for (int i = 0; i < 4; ++i) {
        a.section(0, 0x00);
        a.clock.advance_ms(600);
    }
    EXPECT_EQ(a.count(Etr::PatError2), 3);  // every packet after the first
    EXPECT_EQ(a.log().back(), "0;PAT;560");
    // A gap of exactly 500 after compensation is fine.
    AnalyserFixture b;
    b.state.values.transfer_ms = 100;
    for (int i = 0; i < 3; ++i) {
        b.section(0, 0x00);
        b.clock.advance_ms(600);
    }
    EXPECT_EQ(b.count(Etr::PatError2), 0);
}

TEST(SectionIntervals, NitActualTooCloseOrTooLateAndNitOtherDoesNotResetTheTimer) {
    AnalyserFixture a;
    a.continuation(16);  // creates the record
    a.section(16, 0x40);
    a.clock.advance_ms(20);
    a.section(16, 0x40);
    EXPECT_EQ(a.count(Etr::NitActualError), 1);
    EXPECT_EQ(a.log().back(), "16;NIT;20;0");
    a.clock.advance_ms(6000);
    a.section(16, 0x41);  // other: no update of the timer
    a.clock.advance_ms(4001);
    a.section(16, 0x41);
    EXPECT_EQ(a.count(Etr::NitActualError), 2);
    EXPECT_EQ(a.log().back(), "16;NIT;10001;0");
}

TEST(SectionIntervals, SdtSilentForMoreThanTwoSecondsCountsEveryPacket) {
    AnalyserFixture a;
    a.continuation(17);
    a.section(17, 0x42);
    a.clock.advance_ms(1500);
    a.section(17, 0x46);  // SDT other does not reset the timer
    a.clock.advance_ms(501);
    a.continuation(17);
    a.continuation(17);
    EXPECT_EQ(a.count(Etr::SdtActualError), 2);
    a.section(17, 0x42);  // also late, then the timer restarts
    a.clock.advance_ms(100);
    a.continuation(17);
    EXPECT_EQ(a.count(Etr::SdtActualError), 3);
}

TEST(SectionIntervals, RstTooCloseAndPmtGap) {
    AnalyserFixture a;
    a.continuation(19);
    a.section(19, 0x71);
    a.clock.advance_ms(24);
    a.section(19, 0x71);
    a.clock.advance_ms(25);
    a.section(19, 0x71);
    EXPECT_EQ(a.count(Etr::RstError), 1);

    {
        std::unique_lock lock(a.state.store_lock);
        a.state.pmt_pid_list.add(0x100);
    }
    a.section(0x100, 0x02);
    a.clock.advance_ms(501);
    a.section(0x100, 0x02);
    a.clock.advance_ms(500);
    a.continuation(0x100);
    EXPECT_EQ(a.count(Etr::PmtError2), 1);
    EXPECT_EQ(a.log().back(), "256;PMT;501");
    // The same gap on a PID that is not a PMT PID is not checked.
    a.section(0x200, 0x02);
    a.clock.advance_ms(900);
    a.section(0x200, 0x02);
    EXPECT_EQ(a.count(Etr::PmtError2), 1);
}

TEST(MipTiming, UnequalStepsBetweenThreeStampsCountAnError) {
    EtrCounters c;
    MipTiming t;
    // 12.3456 ms steps (100 ns units): equal once truncated.
    EXPECT_FALSE(t.add(0, c));
    EXPECT_FALSE(t.add(123456, c));
    EXPECT_FALSE(t.add(246912, c));
    EXPECT_FALSE(t.add(370368, c));
    EXPECT_EQ(c.get(Etr::MipTimingError), 0);
    EXPECT_TRUE(t.add(510000, c));  // a 13.96 ms step after 12.35
    EXPECT_EQ(c.get(Etr::MipTimingError), 1);
    // Wrap of the one-second stamp: 990 -> 5 -> 20 ms are steps of 15 and 15.
    MipTiming w;
    w.add(9'900'000, c);
    w.add(50'000, c);
    EXPECT_FALSE(w.add(200'000, c));
}
