#include "analysis/rates/pcr_measure.h"

#include <gtest/gtest.h>

#include "tests/support/analyser_fixture.h"

using namespace zentrio;
using test::AnalyserFixture;

namespace {

constexpr uint16_t kPid = 0x100;
constexpr int64_t k40ms = 40 * 27'000;

// PCR packets on kPid with `fill` null packets before each, PCR stepping by `step`.
void pcr_run(AnalyserFixture& a, int count, int64_t first, int64_t step, int fill) {
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < fill; ++k) a.feed({.pid = 8191});
        a.pcr(kPid, first + i * step);
        a.clock.advance_ms(step / 27'000);
    }
}

}  // namespace

TEST(PcrMeasure, ConstantRateGivesNoErrorsAndTheSecondPcrGivesTheFirstRate) {
    AnalyserFixture a;
    a.start_pcr_pid(kPid);
    a.pcr(kPid, 1'000'000);
    EXPECT_EQ(a.state.values.pcr_ts_rate, 0);
    for (int k = 0; k < 99; ++k) a.feed({.pid = 8191});
    a.pcr(kPid, 1'000'000 + k40ms);
    // 100 packets in 40 ms.
    EXPECT_EQ(a.state.values.pcr_ts_rate, 100 * 188 * 8 * 25);
    pcr_run(a, 20, 1'000'000 + 2 * k40ms, k40ms, 99);
    EXPECT_EQ(a.count(Etr::PcrRepetitionError), 0);
    EXPECT_EQ(a.count(Etr::PcrDiscontinuityError), 0);
    EXPECT_EQ(a.count(Etr::PcrAccuracyError), 0);
    EXPECT_EQ(a.state.values.pcr_ts_rate, 3'760'000);
    const pid_record& r = *a.state.pid_list.find(kPid);
    EXPECT_EQ(r.pcr_count, 22);
    EXPECT_EQ(r.pcr_max_interval_ms, 40);
    EXPECT_EQ(r.pcr_acc_min_ns, 0);
    EXPECT_EQ(r.pcr_acc_max_ns, 0);
}

TEST(PcrMeasure, AStepOf120msCountsDiscontinuityAndRepetitionUnlessFlagged) {
    for (bool flagged : {false, true}) {
        AnalyserFixture a;
        a.start_pcr_pid(kPid);
        pcr_run(a, 5, 0, k40ms, 99);
        for (int k = 0; k < 299; ++k) a.feed({.pid = 8191});  // 120 ms of bytes at the rate
        a.pcr(kPid, 7 * k40ms, flagged);
        EXPECT_EQ(a.count(Etr::PcrDiscontinuityError), flagged ? 0 : 1);
        EXPECT_EQ(a.count(Etr::PcrRepetitionError), 1);
        EXPECT_EQ(a.count(Etr::PcrAccuracyError), 0);
        if (!flagged) {
            EXPECT_EQ(a.log()[0], "256;PCR_DE;120;0");
        }
        EXPECT_EQ(a.log().back(), "256;PCR;120;0");
    }
}

TEST(PcrMeasure, BytesThatDoNotMatchThePcrStepAreAnAccuracyError) {
    AnalyserFixture a;
    a.start_pcr_pid(kPid);
    pcr_run(a, 10, 0, k40ms, 99);
    for (int k = 0; k < 98; ++k) a.feed({.pid = 8191});  // one packet short: 0.4 ms early
    a.pcr(kPid, 10 * k40ms);
    EXPECT_EQ(a.count(Etr::PcrAccuracyError), 1);
    EXPECT_EQ(a.log().back().rfind("256;PCR_AC;-", 0), 0u);
}

TEST(PcrMeasure, PcrOnAPmtPidOrOnANonPcrPidIsNeverMeasuredAndBackwardsIsNoError) {
    AnalyserFixture a;
    a.start_pcr_pid(kPid);
    {
        std::unique_lock lock(a.state.store_lock);
        a.state.pmt_pid_list.add(kPid);
    }
    pcr_run(a, 3, 0, 10 * k40ms, 10);
    EXPECT_EQ(a.state.pid_list.find(kPid)->pcr_tick, 0u);
    // A PID no PMT names as a PCR PID: its PCRs, 400 ms apart, are not measured.
    constexpr uint16_t kOther = 0x200;
    a.feed({.pid = kOther, .afc = 2});  // starts its record
    for (int i = 0; i < 3; ++i) {
        a.pcr(kOther, i * 10 * k40ms);
        a.clock.advance_ms(400);
    }
    const pid_record& other = *a.state.pid_list.find(kOther);
    EXPECT_EQ(other.kind & kKindPcr, 0);
    EXPECT_EQ(other.pcr_count, 0);
    EXPECT_EQ(other.pcr_tick, 0u);
    EXPECT_EQ(a.count(Etr::PcrDiscontinuityError), 0);
    EXPECT_EQ(a.count(Etr::PcrRepetitionError), 0);
    AnalyserFixture b;
    b.start_pcr_pid(kPid);
    pcr_run(b, 3, 27'000'000, k40ms, 99);
    b.pcr(kPid, 0);  // loop of the stream
    EXPECT_EQ(b.count(Etr::PcrDiscontinuityError), 0);
}

TEST(PcrMeasure, ChartSamplesForTheSelectedPid) {
    AnalyserFixture a;
    a.start_pcr_pid(kPid);
    a.state.pcr_queue.push({123, 0});  // stale sample of an earlier run
    a.state.pcr_chart.select(kPid);
    pcr_run(a, 4, 0, k40ms, 99);
    EXPECT_EQ(a.state.pcr_chart.pcr_sample_count, 3);  // the first PCR gives no rate yet
    const auto samples = a.state.pcr_queue.take_all();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].accuracy_ns, 0);
    EXPECT_DOUBLE_EQ(pcr_chart_time(27'000'000LL * 37255 / 10),
                     (2 * 60'000 + 5'500) / 86'400'000.0);
}

TEST(PtsCheck, GapsAbove700msAndPresenceRules) {
    AnalyserFixture a;
    a.state.values.transfer_ms = 50;
    a.pes(0x200);  // record
    a.pes(0x200);  // first PTS: sets kind
    EXPECT_EQ(a.state.pid_list.find(0x200)->kind & kKindPts, kKindPts);
    a.clock.advance_ms(750);
    a.pes(0x200, 0xC0);
    EXPECT_EQ(a.count(Etr::PtsError), 0);  // 750 less the 50 ms transfer
    a.clock.advance_ms(751);
    a.pes(0x200);
    EXPECT_EQ(a.count(Etr::PtsError), 1);
    EXPECT_EQ(a.log().back(), "512;PTS;701;50");
    a.clock.advance_ms(2000);
    a.pes(0x200, 0x40);        // DTS only: not timed
    a.pes(0x200, 0x80, 0xBE);  // padding stream
    EXPECT_EQ(a.count(Etr::PtsError), 1);
    EXPECT_EQ(a.state.pid_list.find(0x200)->pts_count, 3);
}

TEST(RateFormat, BySize) {
    EXPECT_EQ(format_rate(22'400'000), "22.40 Mbit/s");
    EXPECT_EQ(format_rate(999'999.99), "1000.00 kbit/s");
    EXPECT_EQ(format_rate(1000), "1.00 kbit/s");
    EXPECT_EQ(format_rate(999), "999.00 bit/s");
    EXPECT_EQ(format_rate(0), "0.00 bit/s");
}
