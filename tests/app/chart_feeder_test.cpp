/*
 * Checks the pure helpers behind the charts, with no widget involved: the phase rotation, the
 * series colours, the PID read from a title, the rate texts, the PCR timing arithmetic, the PCR
 * queue and its runs of batches, and the per-service rates read from an AnalysisState.
 */
#include "analysis/charts/chart_feeder.h"

#include <gtest/gtest.h>

#include "core/clock.h"

using namespace zentrio;

TEST(ChartFeeder, PhasesTurnBitrateServicesPcr) {
    EXPECT_EQ(next_phase(0), ChartPhase::Bitrate);
    EXPECT_EQ(next_phase(1), ChartPhase::Services);
    EXPECT_EQ(next_phase(2), ChartPhase::Pcr);
    EXPECT_EQ(next_phase(3), ChartPhase::Bitrate);
}

TEST(ChartFeeder, SeriesColoursFollowTheListAndWrap) {
    EXPECT_EQ(bitrate_series_colour(2), 0x000000u);
    EXPECT_EQ(bitrate_series_colour(12), 0xFFFFFFu);
    EXPECT_EQ(bitrate_series_colour(13), 0xFF0000u);
}

// Only the digits after the first '(' count: the hex part is ignored, a leading space is skipped,
// and 8192 is refused because transport stream PIDs end at 8191.
TEST(ChartFeeder, SeriesPidIsTheNumberAfterTheFirstParenthesis) {
    struct Case {
        const char* title;
        int pid;  // -1: none
    };
    for (const Case& c :
         {Case{"0x0100 (256)", 256}, Case{"0x1FFF (8191)", 8191}, Case{"no pid", -1},
          Case{"0x2000 (8192)", -1}, Case{"()", -1}, Case{"x ( 17)", 17}}) {
        const auto pid = series_pid(c.title);
        if (c.pid < 0)
            EXPECT_FALSE(pid) << c.title;
        else
            EXPECT_EQ(pid.value_or(0), c.pid) << c.title;
    }
}

// Mbit/s starts at one million bit/s, so 999'999 stays in kbit/s and rounds to 1000.00; zero stays
// in bit/s. rate_part returns what follows ' - '.
TEST(ChartFeeder, ServiceRateSuffixChoosesTheUnitBySize) {
    EXPECT_EQ(service_rate_suffix(3, 2'500'000), " (3) - 2.50 Mbit/s");
    EXPECT_EQ(service_rate_suffix(3, 999'999), " (3) - 1000.00 kbit/s");
    EXPECT_EQ(service_rate_suffix(3, 1000), " (3) - 1.00 kbit/s");
    EXPECT_EQ(service_rate_suffix(7, 0), " (7) - 0.00 bit/s");
    EXPECT_EQ(rate_part(" (7) - 0.00 bit/s"), "0.00 bit/s");
}

// The key is compared with the bracketed decimal, so 16 does not match 1.
TEST(ChartFeeder, GridIdCellMatchesTheDecimalKey) {
    EXPECT_TRUE(id_cell_matches("0x0001 (1)", 1));
    EXPECT_FALSE(id_cell_matches("0x0010 (16)", 1));
    EXPECT_FALSE(id_cell_matches("", 1));
}

// Repetition keeps only the part below a whole second, 2040 - 1000 = 1040 giving 40; across the
// hour, kHourMs - 20 to 20 gives 40, while elapsed time keeps the full 200.
TEST(ChartFeeder, RepetitionDropsWholeSecondsAndCrossesTheHour) {
    EXPECT_EQ(pcr_repetition_ms(1000, 2040), 40);
    EXPECT_EQ(pcr_repetition_ms(0, 40), 40);
    EXPECT_EQ(pcr_repetition_ms(kHourMs - 20, 20), 40);
    EXPECT_DOUBLE_EQ(pcr_elapsed_ms(kHourMs - 100, 100), 200);
}

// Twenty samples are too few; the twenty-first lets twenty be plotted and leaves one queued, with
// x counted from the first sample.
TEST(ChartFeeder, PcrRunWaitsForTwentyOneSamplesAndPlotsTwenty) {
    PcrSampleQueue q;
    q.select_pid(0x100);
    PcrChartRun run;
    for (int i = 0; i < 20; ++i) q.push({i * 10, 1000.0 + i * 40});
    EXPECT_FALSE(run.refresh(q));
    q.push({-50, 1000.0 + 20 * 40});
    const auto b = run.refresh(q);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->new_run);
    EXPECT_EQ(b->accuracy.size(), 20u);
    EXPECT_EQ(b->repetition.size(), 19u);  // the first sample has no predecessor
    EXPECT_EQ(b->rep_min, 40);
    EXPECT_EQ(b->rep_max, 40);
    EXPECT_DOUBLE_EQ(b->accuracy[1].x_ms, 40);
    EXPECT_EQ(q.queued(), 1u);
    EXPECT_EQ(q.plotted(), 20);
    // A later batch continues the run.
    for (int i = 0; i < 20; ++i) q.push({0, 1000.0 + (21 + i) * 40 + (i == 5 ? 1000 : 0)});
    const auto c = run.refresh(q);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->new_run);
    EXPECT_EQ(c->repetition.size(), 20u);
}

TEST(ChartFeeder, PcrTitles) {
    EXPECT_EQ(pcr_top_title(0x1FF), "PID 0x1FF (511) - Accuracy");
    EXPECT_EQ(pcr_accuracy_title(-120, 80), "PCR Accuracy: min -120 ns / max 80 ns");
    EXPECT_EQ(pcr_repetition_title(38, 41), "PCR Repetition: min 38 ms / max 41 ms");
}

// A PID rate is packets × 188 × 8 bits over span_ms: 1000 packets in 1000 ms give 1.504 Mbit/s,
// and One adds PMT 0x100 and 0x101 to 3.008. 0x999 has no record; 0x200 has no elapsed time, so no
// rate, and unnamed service 2 shows its number.
TEST(ChartFeeder, ServiceSlicesAddPmtAndStreamRates) {
    ManualClock clock;
    AnalysisState state(clock, 188 * 16);
    auto add_pid = [&](uint16_t pid, int packets, uint32_t first, uint32_t last) {
        pid_record* r = state.pid_list.insert(pid);
        r->packets = packets;
        r->first_tick = first;
        r->last_tick = last;
        r->span_ms = last - first;
    };
    add_pid(0x100, 1000, 1000, 2000);  // PMT: 1.504 Mbit/s
    add_pid(0x101, 1000, 1000, 2000);  // video
    add_pid(0x200, 10, 1000, 1000);    // PMT of the second service, no elapsed time
    auto p1 = std::make_unique<s_program_list>();
    p1->program_number = 1;
    p1->pmt_pid = 0x100;
    p1->service_name = "One";
    state.program_list.insert(std::move(p1));
    auto p2 = std::make_unique<s_program_list>();
    p2->program_number = 2;
    p2->pmt_pid = 0x200;
    state.program_list.insert(std::move(p2));
    const auto slices = service_slices(state, [](const s_program_list& p) {
        return p.program_number == 1 ? std::vector<uint16_t>{0x101, 0x999}
                                     : std::vector<uint16_t>{};
    });
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].label, "One (1) - 3.01 Mbit/s");
    EXPECT_EQ(slices[0].rate_text, "3.01 Mbit/s");
    EXPECT_EQ(slices[1].label, "2 (2) - 0.00 bit/s");
    EXPECT_EQ(pid_series_mbit(state, 0x200), std::nullopt);
    EXPECT_NEAR(pid_series_mbit(state, 0x101).value_or(0), 1.504, 1e-9);
}
