/*
 * Checks the conversions between configuration entries and tuning requests in both directions, and
 * the tune sequence run against a mocked driver. request_from_entry turns the standard, frequency,
 * bandwidth-or-symbol-rate and flag texts into the numbers a TuningRequest carries.
 * entry_from_tuning renders a request plus a FrontEndStatus back into the stored texts. tune is
 * driven through switch_to_standard, repeated lock_to_carrier calls and read_status, with sleeping
 * and tracing passed in as hooks.
 */
#include "frontend/configurations/tuning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frontend/driver_interface/front_end_codes.h"
#include "tests/frontend/configurations/mock_driver.h"

using namespace zentrio::frontend;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using zentrio::frontend::fakes::MockDriver;

namespace {

// Only sub-fields 0, 1, 2 and 6 are filled (standard, frequency, bandwidth or symbol rate, and
// flags); the failure messages below print sub[6] as the flags text.
ConfigEntry entry(std::string standard, std::string freq, std::string bs, std::string flags = {}) {
    return {"x", {standard, freq, bs, "", "", "", flags}};
}

}  // namespace

// Worked cases: a comma is read like a point ("474,000 MHz" gives 474,000,000 Hz); satellite
// frequencies come out in kHz (1178 MHz gives 1,178,000) with an 8 MHz bandwidth; cable's "Mbps"
// text becomes a symbol rate with bandwidth 0 and constellation 100; the flags "vh" give
// polarisation 1 and band 1, while "X" and "HL" leave both at 0.
TEST(RequestFromEntry, TextsBecomeTheNumbersTheDriverNeeds) {
    struct Case {
        ConfigEntry e;
        int standard, frequency, bandwidth, symbol_rate, constellation, polarisation, band;
    } cases[] = {
        {entry("DVB-T", "474.166 MHz", "8 MHz"), 0, 474'166'000, 8'000'000, 0, 0, 0, 0},
        {entry("DVB-T2", "474,000 MHz", "1.7 MHz"), 5, 474'000'000, 1'700'000, 0, 0, 0, 0},
        {entry("DVB-C", "346.000 MHz", "6.88 Mbps"), 1, 346'000'000, 0, 6'880'000, 100, 0, 0},
        {entry("DVB-S2", "1178.000 MHz", "27.50 Mbps", "vh"), 3, 1'178'000, 8'000'000, 27'500'000,
         0, 1, 1},
        {entry("DVB-S", "1178.000 MHz", "27.50 Mbps", "X"), 2, 1'178'000, 8'000'000, 27'500'000, 0,
         0, 0},
        {entry("DVB-S", "1178.000 MHz", "27.50 Mbps", "HL"), 2, 1'178'000, 8'000'000, 27'500'000, 0,
         0, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto r = request_from_entry(c.e, &error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(r->standard, c.standard);
        EXPECT_EQ(r->frequency, c.frequency) << c.e.sub[1];
        EXPECT_EQ(r->bandwidth, c.bandwidth);
        EXPECT_EQ(r->symbol_rate, c.symbol_rate);
        EXPECT_EQ(r->constellation, c.constellation);
        EXPECT_EQ(r->polarisation, c.polarisation) << c.e.sub[6];
        EXPECT_EQ(r->band, c.band) << c.e.sub[6];
    }
    std::string error;
    // A frequency that does not parse fails and fills the error text; an unknown standard fails as
    // well, but its message is not checked.
    EXPECT_FALSE(request_from_entry(entry("DVB-T", "abc MHz", "8 MHz"), &error));
    EXPECT_EQ(error, "'abc MHz' is not a valid floating point value");
    EXPECT_FALSE(request_from_entry(entry("DVB-X", "474 MHz", "8 MHz"), &error));
}

// Cable rounds to whole MHz (346.6 MHz gives "347.000 MHz") and takes its flags from the status
// constellation (QAM64). The symbol rate is shown with two decimals (6,875,000 gives "6.88 Mbps").
// The SSI of 120 is stored as "100 %", so it is capped. Polarisation 1 with band 0 gives "VL".
TEST(EntryFromTuning, StoredTextsOfAnAddedChannel) {
    FrontEndStatus st;
    st.rssi = -45;
    st.ssi = 120;
    st.sqi = 87;
    st.constellation = constellation::kQam64;
    struct Case {
        TuningRequest t;
        const char* frequency;
        const char* b_s;
        const char* flags;
    } cases[] = {
        {{.standard = 0, .frequency = 474'166'000, .bandwidth = 8'000'000},
         "474.166 MHz",
         "8 MHz",
         "HP"},
        {{.standard = 5, .frequency = 474'000'000, .bandwidth = 1'700'000},
         "474.000 MHz",
         "1.7 MHz",
         "T2-Base"},
        {{.standard = 1, .frequency = 346'600'000, .symbol_rate = 6'875'000},
         "347.000 MHz",
         "6.88 Mbps",
         "QAM64"},
        {{.standard = 3, .frequency = 1'178'000, .symbol_rate = 27'500'000, .polarisation = 1},
         "1178.000 MHz",
         "27.50 Mbps",
         "VL"},
    };
    for (const auto& c : cases) {
        const ConfigEntry e = entry_from_tuning("Mux", c.t, st);
        EXPECT_EQ(e.sub[ConfigEntry::Frequency], c.frequency);
        EXPECT_EQ(e.sub[ConfigEntry::B_S], c.b_s);
        EXPECT_EQ(e.sub[ConfigEntry::Flags], c.flags);
        EXPECT_EQ(e.sub[ConfigEntry::RSSI], "-45 dBm");
        EXPECT_EQ(e.sub[ConfigEntry::SSI], "100 %");
        EXPECT_EQ(e.sub[ConfigEntry::SQI], "87 %");
    }
}

// Polarisation 1 must set 13 V and band 1 must turn the tone on. Each lock_to_carrier result above
// 1 is traced as a handshake time in ms, and the result 1 ends the loop. In this run the sleep
// hook is asked for 1000 ms in total.
TEST(Tune, NegotiatesUntilLockedAndSetsTheLnbForSatellite) {
    NiceMock<MockDriver> d;
    EXPECT_CALL(d, sat_voltage(13)).Times(1);
    EXPECT_CALL(d, sat_tone(1)).Times(1);
    EXPECT_CALL(d, switch_to_standard(3, false)).WillOnce(Return(1));
    LockRequest seen;
    EXPECT_CALL(d, lock_to_carrier(_))
        .WillOnce(Return(120))
        .WillOnce(Return(480))
        .WillOnce([&](const LockRequest& r) {
            seen = r;
            return 1;
        });
    EXPECT_CALL(d, read_status(_)).Times(1);
    std::vector<std::string> trace;
    int slept = 0;
    FrontEndStatus st;
    const TuningRequest req{.standard = 3,
                            .frequency = 1'178'000,
                            .bandwidth = 8'000'000,
                            .stream = 1,
                            .symbol_rate = 27'500'000,
                            .polarisation = 1,
                            .band = 1};
    ASSERT_TRUE(
        tune(d, req, st,
             {[&](int ms) { slept += ms; }, [&](const std::string& l) { trace.push_back(l); }}));
    EXPECT_EQ(trace, (std::vector<std::string>{"Console Lock: Handshaking after    120 ms\n",
                                               "Console Lock: Handshaking after    480 ms\n"}));
    EXPECT_EQ(slept, 1000);
    EXPECT_EQ(seen.bandwidth_hz, 0);  // satellite: no bandwidth, no stream
    EXPECT_EQ(seen.stream, 0);
    EXPECT_EQ(seen.plp, -1);
    EXPECT_EQ(seen.symbol_rate_bps, 27'500'000);
}

// A negative standard fails at once. A switch that returns 0 fails. Once the switch succeeds, a
// lock result of 0 fails too, and no LNB voltage is set for a terrestrial standard.
TEST(Tune, FailsWhenTheStandardCannotBeSetOrTheCarrierDoesNotLock) {
    NiceMock<MockDriver> d;
    FrontEndStatus st;
    EXPECT_FALSE(tune(d, {.standard = -1}, st, {}));
    EXPECT_CALL(d, switch_to_standard(0, false)).WillOnce(Return(0)).WillOnce(Return(1));
    EXPECT_FALSE(tune(d, {.standard = 0}, st, {}));
    EXPECT_CALL(d, lock_to_carrier(_)).WillOnce(Return(0));
    EXPECT_CALL(d, sat_voltage(_)).Times(0);
    EXPECT_FALSE(
        tune(d, {.standard = 0, .frequency = 474'000'000, .bandwidth = 8'000'000}, st, {}));
}
