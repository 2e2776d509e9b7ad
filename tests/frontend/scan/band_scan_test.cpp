/*
 * Tests the band scan in two layers: first scan_setup and the text helpers as plain functions,
 * then run_band_scan driving KiroFrontEnd through a CypressBridge onto an EmulatedReceiver loaded
 * from kPlan. ScanRig wires that chain once. Its scan() checks the fields, runs the scan
 * synchronously and gathers the found rows, while each step callback appends a seek label and a
 * progress position to the rig. fields() fills a ScanFields from scan_form's defaults for one
 * combo position, overriding the range only where text is given. Aborts are raised from inside the
 * step callback after a chosen number of steps.
 */
#include "frontend/scan/band_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/emulated_receiver.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/usb/cypress_bridge.h"
#include "tests/emulator/plan_text.h"
#include "tests/support/streams.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

// Three terrestrial channels inside 474..530 MHz and one above it; two
// cable channels; two satellite transponders on horizontal low band and
// one on vertical high band.
const std::string kPlan = R"(
[T-482]
Standard = DVB-T
Frequency = 482000
Constellation = QAM64
CN = 24
Level = -55
Stream = tsduck/test-026.ts
[T2-490]
Standard = DVB-T2
Frequency = 490166
Constellation = QAM256
Profile = T2-Lite
CN = 28
Stream = tsduck/test-026.ts
[T-522]
Standard = DVB-T
Frequency = 522000
Constellation = QAM16
CN = 18
Stream = tsduck/test-026.ts
[T-outside]
Standard = DVB-T
Frequency = 578000
Constellation = QAM16
CN = 18
Stream = tsduck/test-026.ts
[C-346]
Standard = DVB-C
Frequency = 346000
SymbolRate = 6900000
Constellation = QAM256
CN = 34
Stream = tsduck/test-025.ts
[C-362]
Standard = DVB-C
Frequency = 362000
SymbolRate = 6111000
Constellation = QAM64
CN = 30
Stream = tsduck/test-025.ts
[S2-1100]
Standard = DVB-S2
Frequency = 1100000
SymbolRate = 22000000
Constellation = 8PSK
CN = 12
Stream = tsduck/test-025.ts
[S-1200]
Standard = DVB-S
Frequency = 1200000
SymbolRate = 27500000
Constellation = QPSK
CodeRate = 3/4
CN = 11
Stream = tsduck/test-025.ts
[S2-vertical]
Standard = DVB-S2
Frequency = 1300000
SymbolRate = 27500000
Polarisation = V
Band = High
Constellation = QPSK
CN = 10
Stream = tsduck/test-025.ts
)";

// The driver over the emulated receiver on a manual clock: waits pass at once.
struct ScanRig {
    // The steps run in dependency order. The receiver is built on the parsed plan, and the bridge
    // wraps the receiver's backend. The bridge is opened before the driver is attached, and
    // sw_init must succeed before the standard switch.
    ScanRig() : time(emulator::EmulatorTime::manual(clock)), driver(emulator::driver_timing(time)) {
        auto p = std::make_shared<emulator::ChannelPlan>();
        std::string error;
        // The plan is parsed with test::streams() passed along; on failure the parser's error text
        // is printed with the check.
        EXPECT_TRUE(test::parse_plan(kPlan, *p, &error, test::streams())) << error;
        receiver = std::make_unique<emulator::EmulatedReceiver>(p, time);
        bridge = std::make_unique<CypressBridge>(&receiver->backend());
        bridge->Cypress_USB_Open(0);
        driver.attach_bridge(bridge.get());
        EXPECT_EQ(driver.sw_init({}), 0);
        // Each scan on this rig starts from the driver on DVB-T2; this call reports success as 1,
        // unlike sw_init's 0.
        EXPECT_EQ(driver.switch_to_standard(sc::kDvbT2, true), 1);
    }

    // An abort_after_steps of -1 never matches, because the step count starts at 1 and only grows,
    // so the scan runs to its end; with 4 the flag rises inside the fourth step. Rows belong to
    // one call, but labels and positions keep growing over every scan of the same rig.
    std::vector<ScanRow> scan(const ScanFields& fields, ScanOutcome* outcome = nullptr,
                              int abort_after_steps = -1) {
        std::string error;
        const auto setup = scan_setup(fields, &error);
        EXPECT_TRUE(setup) << error;
        std::vector<ScanRow> rows;
        std::atomic<bool> abort{false};
        int steps = 0;
        ScanEvents events;
        // f is the step frequency in the standard's own unit: Hz for terrestrial and cable, kHz
        // for satellite, as the setup values in FieldsAreChecked show.
        events.step = [&](int f) {
            labels.push_back(seek_label(setup->standard, f));
            positions.push_back(progress_position(*setup, f));
            if (++steps == abort_after_steps) abort = true;
        };
        events.found = [&](const ScanRow& r) { rows.push_back(r); };
        const ScanOutcome o = run_band_scan(driver, *setup, events, abort);
        if (outcome) *outcome = o;
        return rows;
    }

    // Declaration order is construction order: clock comes before time and time before driver, as
    // the initialiser list needs. Destruction runs in reverse, so the driver goes before the
    // bridge it was attached to, and the bridge before the receiver whose backend it wraps.
    ManualClock clock;
    emulator::EmulatorTime time;
    std::unique_ptr<emulator::EmulatedReceiver> receiver;
    std::unique_ptr<CypressBridge> bridge;
    KiroFrontEnd driver;
    std::vector<std::string> labels;
    std::vector<int> positions;
};

// Bandwidth and the symbol rate limits always come from the form defaults, and the range does only
// when its text is empty. The step, polarisation and band keep ScanFields' own defaults unless a
// test sets them.
ScanFields fields(int standard_index, const std::string& start, const std::string& stop) {
    ScanFields f;
    f.standard_index = standard_index;
    const ScanForm form = scan_form(standard_index);
    f.range_start = start.empty() ? form.start : start;
    f.range_stop = stop.empty() ? form.stop : stop;
    f.bandwidth_index = form.bandwidth_index;
    f.symbol_rate_min = form.symbol_rate_min;
    f.symbol_rate_max = form.symbol_rate_max;
    return f;
}

constexpr int kDvbT = 0, kDvbT2 = 1, kDvbC = 2, kDvbS2 = 4;  // combo positions

TEST(BandScan, FieldsAreChecked) {
    std::string error;
    // Each bad field yields false with its own text: a reversed range, non-numeric text, a stop of
    // 99999 MHz that would be 99,999,000,000 Hz, a zero step and an unparsable symbol rate.
    EXPECT_FALSE(scan_setup(fields(kDvbT, "862", "474"), &error));
    EXPECT_EQ(error, "Error! Incorrect range.");
    EXPECT_FALSE(scan_setup(fields(kDvbT, "474 MHz", "862"), &error));
    EXPECT_EQ(error, "'474 MHz' is not a valid integer value");
    EXPECT_FALSE(scan_setup(fields(kDvbT, "474", "99999"), &error));  // beyond what Hz can hold
    EXPECT_EQ(error, "Error! Incorrect range.");
    ScanFields no_step = fields(kDvbT, "474", "862");
    no_step.step = "0";
    EXPECT_FALSE(scan_setup(no_step, &error));
    EXPECT_EQ(error, "Error! Incorrect step.");
    ScanFields bad_rate = fields(kDvbC, "", "");
    bad_rate.symbol_rate_max = "fast";
    EXPECT_FALSE(scan_setup(bad_rate, &error));
    EXPECT_EQ(error, "'fast' is not a valid floating point value");

    // Terrestrial progress counts steps: (858 − 474) / 8 MHz gives 48. Cable and satellite bounds
    // stay on the frequency scale instead, Hz for cable and kHz for satellite, where progress_min
    // equals the 950,000 kHz start.
    const auto t = scan_setup(fields(kDvbT, "474", "858"), &error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->range.range_start, 474'000'000);
    EXPECT_EQ(t->range.step, 8'000'000);
    EXPECT_EQ(t->progress_max, 48);
    EXPECT_FALSE(t->symbol_rate_column);
    const auto c = scan_setup(fields(kDvbC, "", ""), &error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->range.range_start, 55'000'000);
    EXPECT_EQ(c->range.symbol_rate_max, 8'000'000);
    EXPECT_EQ(c->progress_max, 410'000'000);
    const auto s = scan_setup(fields(kDvbS2, "", ""), &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->range.range_start, 950'000);  // kHz
    EXPECT_EQ(s->progress_min, 950'000);
    EXPECT_TRUE(s->symbol_rate_column);
}

TEST(BandScan, TextsOfOneChannel) {
    SeekEntry t2;
    t2.standard = sc::kDvbT2;
    t2.frequency = 474'166'000;
    t2.bandwidth_hz = 8'000'000;
    FrontEndStatus st;
    st.tuned_frequency = 474'000'000;
    st.rssi = -51;
    st.ssi = 120;
    st.sqi = 87;
    st.t2_profile = 1;
    // The seven texts are standard, frequency, bandwidth or symbol rate, RSSI, SSI, SQI and flags.
    // Here the frequency is the status's tuned 474 MHz, not the entry's 474.166 MHz, and an SSI of
    // 120 shows as 100 %.
    const ScanRow r = scan_row(1, sc::kDvbT2, t2, st);
    EXPECT_EQ(r.sub, (std::array<std::string, 7>{"DVB-T2", "474.000 MHz", "8 MHz", "-51 dBm",
                                                 "100 %", "87 %", "T2-Lite"}));
    // Whole-MHz bandwidths print without decimals, 1.7 MHz with one.
    t2.bandwidth_hz = 1'700'000;
    EXPECT_EQ(scan_row(1, sc::kDvbT2, t2, st).sub[2], "1.7 MHz");
    SeekEntry sat;
    sat.standard = sc::kDvbS2;
    sat.frequency = 1'100'250;
    sat.symbol_rate = 22'000'000;
    // Satellite rows use the entry's kHz frequency. Their symbol rate is shown in Mbps, and the
    // default polarisation and band give the flags HL.
    EXPECT_EQ(scan_row(2, sc::kDvbS2, sat, st).sub[1], "1100.250 MHz");
    EXPECT_EQ(scan_row(2, sc::kDvbS2, sat, st).sub[2], "22.00 Mbps");
    EXPECT_EQ(scan_row(2, sc::kDvbS2, sat, st).sub[6], "HL");
    SeekEntry cable;
    cable.standard = sc::kDvbC;
    cable.frequency = 345'800'000;
    cable.constellation = constellation::kQam256;
    // The cable entry at 345.8 MHz is shown at 346.000 MHz, and its constellation fills the flags
    // column.
    EXPECT_EQ(scan_row(3, sc::kDvbC, cable, st).sub[1], "346.000 MHz");
    EXPECT_EQ(scan_row(3, sc::kDvbC, cable, st).sub[6], "QAM256");

    // Satellite labels take kHz and terrestrial ones Hz; both are shown in MHz with two decimals
    // and a thousands separator.
    EXPECT_EQ(seek_label(sc::kDvbS2, 1'150'000), "Channel seek 1,150.00 MHz");
    EXPECT_EQ(seek_label(sc::kDvbT, 474'000'000), "Channel seek 474.00 MHz");
    EXPECT_EQ(scan_result_text(3, false), "Channels found 3");
    EXPECT_EQ(scan_result_text(2, true), "Abort from user. Channels found: 2");
    // An abort with no channel drops the count entirely, and a finished scan with none found has
    // its own text.
    EXPECT_EQ(scan_result_text(0, true), "Abort from user.");
    EXPECT_EQ(scan_result_text(0, false), "No channel found.");
}

TEST(BandScan, FindsTheChannelsOfTheRangeOnly) {
    ZENTRIO_NEEDS_CAPTURES();
    ScanRig rig;
    ScanOutcome o;
    // DVB-T with auto-detection: the DVB-T2 channel is found too.
    const std::vector<ScanRow> rows = rig.scan(fields(kDvbT, "474", "530"), &o);
    // Of the four terrestrial channels, the one at 578 MHz lies outside 474..530 and is skipped.
    // The DVB-T2 channel at 490.166 MHz is listed at 490.000 MHz. Steps fall at 474, 482, …, 530,
    // so the last position is (530 − 474) / 8 = 7.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(o.aborted);
    EXPECT_EQ(rows[0].sub[0], "DVB-T");
    EXPECT_EQ(rows[0].sub[1], "482.000 MHz");
    EXPECT_EQ(rows[0].sub[6], "HP");
    EXPECT_EQ(rows[1].sub[0], "DVB-T2");
    EXPECT_EQ(rows[1].sub[1], "490.000 MHz");
    EXPECT_EQ(rows[1].sub[6], "T2-Lite");
    EXPECT_EQ(rows[2].sub[1], "522.000 MHz");
    EXPECT_EQ(rows[2].sub[2], "8 MHz");
    // Numbers are 1-based, in the order channels are found.
    EXPECT_EQ(rows[2].number, 3);
    EXPECT_EQ(rig.labels.front(), "Channel seek 474.00 MHz");
    EXPECT_EQ(rig.positions.back(), 7);  // the step at 530 MHz
    EXPECT_EQ(o.channels.size(), 3u);

    // DVB-T2 alone: auto-detection is off.
    const std::vector<ScanRow> t2 = rig.scan(fields(kDvbT2, "474", "862"));
    // With DVB-T2 chosen, the DVB-T channels at 482, 522 and 578 MHz are all passed over, though
    // 474..862 covers them.
    ASSERT_EQ(t2.size(), 1u);
    EXPECT_EQ(t2[0].sub[1], "490.000 MHz");
}

TEST(BandScan, CableAndSatelliteChannels) {
    ZENTRIO_NEEDS_CAPTURES();
    ScanRig rig;
    // Cable steps of 8 MHz from 55 MHz pass both channels off their
    // centres: the seek tunes to the carrier it sees.
    const std::vector<ScanRow> cable = rig.scan(fields(kDvbC, "", ""));
    // From 55 MHz in 8 MHz steps, the nearest steps are 343 and 351 MHz for the channel at 346 MHz
    // and 359 and 367 MHz for the one at 362 MHz. Each step is 3 or 5 MHz off, yet each row shows
    // the carrier's own centre; 6,111,000 sym/s prints as 6.11.
    ASSERT_EQ(cable.size(), 2u);
    EXPECT_EQ(cable[0].sub[1], "346.000 MHz");
    EXPECT_EQ(cable[0].sub[2], "6.90 Mbps");
    EXPECT_EQ(cable[0].sub[6], "QAM256");
    EXPECT_EQ(cable[1].sub[1], "362.000 MHz");
    EXPECT_EQ(cable[1].sub[2], "6.11 Mbps");
    EXPECT_EQ(cable[1].sub[6], "QAM64");

    const std::vector<ScanRow> sat = rig.scan(fields(kDvbS2, "", ""));
    ASSERT_EQ(sat.size(), 2u);  // not the vertical high-band one
    // The default polarisation and band (index 0) keep only the horizontal low-band transponders
    // at 1100 and 1200 MHz, in frequency order.
    EXPECT_EQ(sat[0].sub[0], "DVB-S2");
    EXPECT_EQ(sat[0].sub[1], "1100.000 MHz");
    EXPECT_EQ(sat[0].sub[2], "22.00 Mbps");
    EXPECT_EQ(sat[0].sub[6], "HL");
    EXPECT_EQ(sat[1].sub[0], "DVB-S");
    EXPECT_EQ(sat[1].sub[2], "27.50 Mbps");

    ScanFields vertical = fields(kDvbS2, "", "");
    // Index 1 for both polarisation and band selects the vertical high-band transponder alone,
    // whose flags read VH.
    vertical.polarisation_index = 1;
    vertical.band_index = 1;
    const std::vector<ScanRow> vh = rig.scan(vertical);
    ASSERT_EQ(vh.size(), 1u);
    EXPECT_EQ(vh[0].sub[1], "1300.000 MHz");
    EXPECT_EQ(vh[0].sub[6], "VH");
}

TEST(BandScan, AbortKeepsWhatWasFound) {
    ZENTRIO_NEEDS_CAPTURES();
    ScanRig rig;
    ScanOutcome o;
    // Abort during the fourth step (498 MHz): 482 and 490 are found.
    const std::vector<ScanRow> rows = rig.scan(fields(kDvbT, "474", "862"), &o, 4);
    // Steps run 474, 482, 490 and 498 MHz. The fourth callback raises the flag, so no fifth label
    // is recorded and only the two channels already passed are returned.
    EXPECT_TRUE(o.aborted);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rig.labels.size(), 4u);
}

}  // namespace
}  // namespace zentrio::frontend
