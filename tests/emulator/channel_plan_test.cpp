/*
 * Checks the channel plan reader on text passed to parse_plan and on the demo plan file. A good
 * plan becomes ChannelSpec entries with units converted and lookup by name or position. A bad
 * entry fails with an error naming plan.ini and, where one applies, the entry's line. A stream
 * file that cannot be found does not fail the plan; it is recorded on its channel together with
 * the plan's hint. The demo plan is also matched against the demo configuration list, channel for
 * channel.
 */
#include "emulator/channel_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "frontend/configurations/configuration_list.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "tests/emulator/plan_text.h"

namespace zentrio::emulator {
namespace {

using test::parse_plan;
using testing::HasSubstr;

const std::string kGood = R"([Plan]
Name = test plan

[Mux-T2]
Name = Multiplex 1
Standard = DVB-T2
Frequency = 474166
Bandwidth = 8
Constellation = QAM256
FFT = 32K
Guard = 19/256
PLPs = 0:DATA_TYPE1:QAM256:2/3, 1:COMMON:QPSK:1/2
FEF = 1, 4000, 2
Level = -48.5
CN = 27
Echoes = 0:255, 1.5:90, -0.8:40
Stream = tsduck/test-026.ts
Impairment1 = lock_loss 10 0.6 every 60

[Sat]
Standard = DVB-S2
Frequency = 1178000
SymbolRate = 27500000
Polarisation = V
Band = High
Constellation = 8PSK
CodeRate = 3/4
Stream = tsduck/test-011.ts
Bitrate = 150000
MuxRate = 2000000
)";

TEST(ChannelPlan, ReadsChannelsWithUnitsAndDefaults) {
    ZENTRIO_NEEDS_CAPTURES();
    ChannelPlan plan;
    std::string error;
    ASSERT_TRUE(parse_plan(kGood, plan, &error, test::streams())) << error;
    ASSERT_EQ(plan.channels.size(), 2u);
    const ChannelSpec& t2 = plan.channels[0];
    EXPECT_EQ(t2.name, "Multiplex 1");
    EXPECT_EQ(t2.standard, frontend::standard::kDvbT2);
    // Terrestrial frequencies are written in kHz and stored in Hz, so 474166 becomes 474,166,000.
    EXPECT_EQ(t2.frequency, 474'166'000);
    EXPECT_EQ(t2.bandwidth_hz, 8'000'000);
    // FFT and Guard are stored as the numeric codes the test expects: 4 for 32K and 6 for 19/256.
    EXPECT_EQ(t2.fft_mode, 4);
    EXPECT_EQ(t2.guard_interval, 6);
    ASSERT_EQ(t2.plps.size(), 2u);
    EXPECT_EQ(t2.plps[1].type, 0);
    EXPECT_EQ(t2.fef_present, 1);
    EXPECT_EQ(t2.fef_length, 4000);
    EXPECT_EQ(t2.echoes.size(), 3u);
    // The Stream path is joined to the streams directory and made canonical.
    EXPECT_EQ(t2.stream_path,
              std::filesystem::weakly_canonical(test::streams() + "/tsduck/test-026.ts").string());
    ASSERT_EQ(t2.impairments.size(), 1u);
    // The impairment is active at 70.3 s but not at 70.7 s, which fits a 0.6 s window from 10 s
    // that repeats every 60 s.
    EXPECT_TRUE(t2.impairments[0].active_at(70.3));
    EXPECT_FALSE(t2.impairments[0].active_at(70.7));
    const ChannelSpec& sat = plan.channels[1];
    EXPECT_EQ(sat.frequency, 1'178'000);  // satellite stays in kHz
    EXPECT_EQ(sat.polarisation, 1);
    EXPECT_EQ(sat.band, 1);
    EXPECT_EQ(sat.code_rate, 2);
    // Bitrate and MuxRate are kept as bits per second without conversion.
    EXPECT_EQ(sat.bitrate_bps, 150'000);
    EXPECT_EQ(sat.mux_rate_bps, 2'000'000);
    // find matches the section name regardless of case, the Name key, or a 1-based position;
    // position 3 lies past the two channels.
    EXPECT_EQ(plan.find("sat"), &sat);
    EXPECT_EQ(plan.find("Multiplex 1"), &t2);
    EXPECT_EQ(plan.find("2"), &sat);
    EXPECT_EQ(plan.find("3"), nullptr);
}

TEST(ChannelPlan, BadEntryNamesItsLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The errors for a missing Stream file and for a plan with no channel carry no line number, so
    // their expected text has none.
    const Case cases[] = {
        {"[A]\nStandard = DVB-X\nFrequency=474000\nStream=x.ts\n",
         "plan.ini line 2: Standard: unknown standard 'DVB-X'"},
        {"[A]\nStandard = DVB-T\nFrequency=474000\nBandwidth = 9\nStream=x.ts\n",
         "plan.ini line 4: Bandwidth: expected a bandwidth of 1.7, 5, 6, 7 or 8 MHz"},
        {"[A]\nStandard = DVB-T\nFrequency=abc\nStream=x.ts\n", "plan.ini line 3: Frequency:"},
        {"[A]\nStandard = DVB-T\nFrequency=474000\nColour=red\nStream=x.ts\n",
         "plan.ini line 4: unknown key 'Colour'"},
        {"[A]\nStandard=DVB-T\nFrequency=474000\nStream=x.ts\n\n[B]\nStandard=DVB-C\n"
         "Frequency=346000\nStream=x.ts\nCN = 99\n",
         "plan.ini line 10: CN: expected a number from -10 to 60"},
        {"[A]\nStandard=DVB-T\nFrequency=474000\nStream=x.ts\nImpairment1 = lag 1 2\n",
         "plan.ini line 5: unknown impairment 'lag'"},
        {"[A]\nStandard=DVB-T\nFrequency=474000\nStream=x.ts\nImpairment1 = lock_loss 1\n",
         "plan.ini line 5: expected: kind start_seconds"},
        {"[A]\nStandard=DVB-T2\nFrequency=474000\nStream=x.ts\nPLPs = 0:DATA:QPSK:1/2\n",
         "plan.ini line 5: PLPs: bad PLP '0:DATA:QPSK:1/2'"},
        {"[A]\nStandard=DVB-S\nFrequency=474000\nStream=x.ts\n",
         "plan.ini line 3: satellite frequency must be 950000 to 2150000 kHz"},
        {"[A]\nFrequency=474000\nStream=x.ts\n", "plan.ini line 2: channel [A] has no Standard"},
        {"[A]\nStandard=DVB-T\nFrequency=474000\n", "channel [A] has no Stream file"},
        {"Standard=DVB-T\n", "plan.ini line 1: entry 'Standard' outside a [section]"},
        {"[Plan]\nName=x\n", "plan.ini: no channel in the plan"},
    };
    for (const Case& c : cases) {
        ChannelPlan plan;
        std::string error;
        EXPECT_FALSE(parse_plan(c.text, plan, &error)) << c.text;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.text;
    }
}

TEST(ChannelPlan, MissingStreamIsReportedWithItsHint) {
    ChannelPlan plan;
    std::string error;
    // A missing stream file still lets parsing succeed, leaving the channel an empty path and an
    // error that ends with its MissingHint text.
    ASSERT_TRUE(
        parse_plan("[Long]\nStandard=DVB-T\nFrequency=506000\nStream=nowhere/x.ts\n"
                   "MissingHint=run scripts/make-demo-stream.sh to make it\n",
                   plan, &error, test::streams()))
        << error;
    EXPECT_EQ(plan.channels[0].stream_path, "");
    EXPECT_EQ(plan.channels[0].stream_error,
              "stream file 'nowhere/x.ts' of channel [Long] not found; run "
              "scripts/make-demo-stream.sh to make it");
}

TEST(ChannelPlan, DemoPlanLoads) {
    ChannelPlan plan;
    std::string error;
    ASSERT_TRUE(load_channel_plan(std::string(ZENTRIO_SOURCE_DIR) + "/demo/demo-plan.ini",
                                  ZENTRIO_SOURCE_DIR, plan, &error))
        << error;
    std::set<int> standards;
    for (const ChannelSpec& c : plan.channels) {
        standards.insert(c.standard);
        // Only the programme made at set-up may be missing.
        if (c.stream_path.empty()) {
            EXPECT_THAT(c.stream_error, HasSubstr("make-demo-stream.sh"));
        }
    }
    namespace s = frontend::standard;
    // The demo plan has to cover all five standards.
    EXPECT_EQ(standards, (std::set<int>{s::kDvbT, s::kDvbT2, s::kDvbC, s::kDvbS, s::kDvbS2}));

    // Every entry of the demo configuration list tunes a channel of the plan.
    frontend::ConfigurationList list;
    ASSERT_TRUE(
        list.load(std::string(ZENTRIO_SOURCE_DIR) + "/demo/demo-configurations.ini", &error))
        << error;
    // The list must have exactly as many entries as the plan has channels.
    EXPECT_EQ(list.entries.size(), plan.channels.size());
    for (const frontend::ConfigEntry& e : list.entries) {
        const double mhz = std::stod(e.sub[frontend::ConfigEntry::Frequency]);
        const int standard = frontend::standard_from_text(e.sub[frontend::ConfigEntry::Standard]);
        const bool found =
            std::any_of(plan.channels.begin(), plan.channels.end(), [&](const ChannelSpec& c) {
                // Plan frequencies are in kHz for satellite and in Hz otherwise, so 474.166 MHz
                // becomes 474,166,000 and a 1178 MHz satellite entry 1,178,000; llround absorbs
                // floating-point error.
                const double unit = frontend::is_satellite(standard) ? 1e3 : 1e6;
                return c.standard == standard && std::llround(mhz * unit) == c.frequency;
            });
        EXPECT_TRUE(found) << e.caption;
    }
}

}  // namespace
}  // namespace zentrio::emulator
