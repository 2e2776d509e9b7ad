#include "analysis/rates/pcr_measure.h"

#include <gtest/gtest.h>

#include "analysis/rates/pcr_window.h"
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
    // The accuracy is judged once the PID's window spans a quarter second
    // (7 intervals of 40 ms): from the 9th PCR on.
    pcr_run(a, 12, 0, k40ms, 99);
    EXPECT_EQ(a.state.pcr_chart.pcr_sample_count, 4);
    const auto samples = a.state.pcr_queue.take_all();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].accuracy_ns, 0);
    EXPECT_DOUBLE_EQ(samples[0].time, 8 * 40 / 86'400'000.0);
    EXPECT_DOUBLE_EQ(pcr_chart_time(27'000'000LL * 37255 / 10),
                     (2 * 60'000 + 5'500) / 86'400'000.0);
}

// Each PCR PID is judged against its own clock's rate over its last
// seconds; what happened before a leap, a loss or a discontinuity does not
// bias the PCRs after it.
TEST(PcrMeasure, TwoProgrammesWhoseClocksRunApartAreEachJudgedByTheirOwn) {
    AnalyserFixture a;
    a.start_pcr_pid(kPid);
    a.start_pcr_pid(0x200);
    // 0x200's clock runs 25 ppm fast: over 40 ms its PCRs gain 1 us on kPid's.
    const int64_t fast_step = k40ms + k40ms / 40'000;
    for (int i = 0; i < 200; ++i) {
        for (int k = 0; k < 98; ++k) a.feed({.pid = 8191});
        a.pcr(kPid, i * k40ms);
        a.pcr(0x200, 1'000'000'000 + i * fast_step);
    }
    EXPECT_EQ(a.count(Etr::PcrAccuracyError), 0);
    EXPECT_EQ(a.state.pid_list.find(kPid)->pcr_rate, 3'760'000);
    EXPECT_NEAR(a.state.pid_list.find(0x200)->pcr_rate, 3'760'000 / (1 + 25e-6), 1);
}

TEST(PcrMeasure, LostBytesCountOnceAndDoNotBiasTheRateAfter) {
    // Packets of other PIDs lost within one interval make its PCR look late
    // by their time: one packet (0.4 ms), or 50 (20 ms, far off: a new segment).
    for (int lost : {1, 50}) {
        AnalyserFixture a;
        a.start_pcr_pid(kPid);
        pcr_run(a, 50, 0, k40ms, 99);
        for (int k = 0; k < 99 - lost; ++k) a.feed({.pid = 8191});
        a.pcr(kPid, 50 * k40ms);
        EXPECT_EQ(a.count(Etr::PcrAccuracyError), 1) << lost;
        EXPECT_EQ(a.log().back(), "256;PCR_AC;-" + std::to_string(lost * 400'000) + ";3760000");
        pcr_run(a, 100, 51 * k40ms, k40ms, 99);
        EXPECT_EQ(a.count(Etr::PcrAccuracyError), 1) << lost;
        EXPECT_EQ(a.state.values.pcr_ts_rate, 3'760'000) << lost;
    }

    // Packets of the PCR PID itself lost (a continuity break on it): the
    // bytes say nothing about the clock until its next PCR.
    AnalyserFixture b;
    b.start_pcr_pid(kPid);
    auto pcr_with_cc = [&](int64_t value, uint8_t cc) {
        b.feed(test::make_packet({.pid = kPid, .cc = cc, .afc = 2, .pcr = value}));
    };
    pcr_run(b, 50, 0, k40ms, 99);
    for (int k = 0; k < 48; ++k) b.feed({.pid = 8191});
    b.feed(test::make_packet({.pid = kPid, .cc = 3}));  // counter 1 and 2 lost
    pcr_with_cc(50 * k40ms, 3);
    for (int i = 51; i < 150; ++i) {
        for (int k = 0; k < 99; ++k) b.feed({.pid = 8191});
        pcr_with_cc(i * k40ms, 3);
    }
    EXPECT_EQ(b.count(Etr::ContinuityCountError), 1);
    EXPECT_EQ(b.count(Etr::PcrAccuracyError), 0);
    EXPECT_EQ(b.state.values.pcr_ts_rate, 3'760'000);
}

TEST(PcrMeasure, AJitteredPcrCountsItsTwoIntervalsOnly) {
    AnalyserFixture a;
    a.start_pcr_pid(kPid);
    pcr_run(a, 30, 0, k40ms, 99);
    for (int k = 0; k < 99; ++k) a.feed({.pid = 8191});
    a.pcr(kPid, 30 * k40ms + 27);  // 1 us late
    pcr_run(a, 100, 31 * k40ms, k40ms, 99);
    EXPECT_EQ(a.count(Etr::PcrAccuracyError), 2);
    const auto log = a.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "256;PCR_AC;-1000;3760000");
    EXPECT_EQ(log[1], "256;PCR_AC;1000;3760000");
}

TEST(PcrMeasure, LeapsStartANewSegment) {
    struct Case {
        const char* name;
        int64_t jump;  // added to every PCR after the leap
        bool flagged;
        int discontinuity_errors;
        int accuracy_errors;
    } cases[] = {
        {"splice 3 s forwards", 3 * 27'000'000LL, false, 1, 0},
        {"flagged discontinuity", 3 * 27'000'000LL, true, 0, 0},
        {"60 ms forwards: a PCR plainly wrong", 60 * 27'000LL, false, 0, 1},
        {"20 ms back: plainly wrong too", -20 * 27'000LL, false, 0, 1},
        {"back to an earlier time (a loop)", -5 * 27'000'000LL, false, 0, 0},
    };
    for (const auto& c : cases) {
        AnalyserFixture a;
        a.start_pcr_pid(kPid);
        pcr_run(a, 100, 10 * 27'000'000LL, k40ms, 99);
        for (int k = 0; k < 99; ++k) a.feed({.pid = 8191});
        a.pcr(kPid, 10 * 27'000'000LL + 100 * k40ms + c.jump, c.flagged);
        pcr_run(a, 100, 10 * 27'000'000LL + 101 * k40ms + c.jump, k40ms, 99);
        EXPECT_EQ(a.count(Etr::PcrDiscontinuityError), c.discontinuity_errors) << c.name;
        EXPECT_EQ(a.count(Etr::PcrAccuracyError), c.accuracy_errors) << c.name;
        EXPECT_EQ(a.state.values.pcr_ts_rate, 3'760'000) << c.name;
    }
}

TEST(PcrMeasure, NothingWrapsOverYearsOfRunning) {
    // The 33-bit PCR base wraps every 26.5 hours: a step like any other.
    AnalyserFixture a;
    a.start_pcr_pid(kPid);
    const int64_t cycle = (int64_t(1) << 33) * 300;
    pcr_run(a, 100, cycle - 50 * k40ms, k40ms, 99);
    EXPECT_EQ(a.count(Etr::PcrDiscontinuityError), 0);
    EXPECT_EQ(a.count(Etr::PcrAccuracyError), 0);
    EXPECT_EQ(a.state.values.pcr_ts_rate, 3'760'000);

    // Ten terabytes analysed (weeks at 50 Mbit/s): the rate is still right.
    AnalyserFixture b;
    b.state.values.analysed_bytes = 10'000'000'000'000ULL;
    b.start_pcr_pid(kPid);
    pcr_run(b, 100, 0, k40ms, 99);
    EXPECT_EQ(b.state.values.pcr_ts_rate, 3'760'000);
    EXPECT_EQ(b.count(Etr::PcrAccuracyError), 0);
    EXPECT_EQ(pcr_step(cycle - 1, 5), 6);
    EXPECT_EQ(pcr_step(5, cycle - 1), -6);

    // A window of a whole run's bytes, had it been one interval: no 64-bit wrap.
    PcrRateWindow w;
    w.add(100'000'000'000'000LL, 27'000'000LL * 3600 * 24 * 365, true);
    EXPECT_EQ(w.rate().bits_per_second(), 100'000'000'000'000LL * 8 / (3600 * 24 * 365));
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
