/*
 * Checks the pure text formatting behind the RF displays: ratio and CBER strings, the parameter
 * row labels and values of each standard, the meter texts, and the DVB-T2 status, FEF and PLP
 * boxes. Each test builds reads or statuses by hand, calls the formatter and compares exact
 * strings, padding included. A recurring rule is that a value the receiver did not read comes out
 * as "-----" or as an absent meter, never as a number. The helpers below collect labels, look up
 * one row and make a locked status to start from.
 */
#include "frontend/rf/rf_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

// Copies the views that parameter_labels returns into owned strings, so whole label lists can be
// compared with EXPECT_EQ.
std::vector<std::string> labels(int standard) {
    std::vector<std::string> out;
    for (std::string_view l : parameter_labels(standard)) out.emplace_back(l);
    return out;
}

// Returns the value of the first row with this label, or "<no row>", so a missing label fails the
// comparison visibly instead of matching an empty value.
std::string row_value(const std::vector<ParamRow>& rows, std::string_view label) {
    for (const ParamRow& r : rows)
        if (r.label == label) return r.value;
    return "<no row>";
}

// Demod and FEC are locked, detailed reads are on, and the BER mantissa is zero, which the BER row
// prints as "< 1.0e-8".
FrontEndStatus locked_status(int standard) {
    FrontEndStatus s;
    s.standard = standard;
    s.demod_lock = s.fec_lock = 1;
    s.extended = true;
    s.ber_mant = 0;
    return s;
}

// ratio_text prints the mantissa times ten to the minus exponent, in one-decimal scientific form:
// 25 and 7 give 25e-7, written 2.5e-6, while 5 and 3 give 5.0e-3.
TEST(RfTexts, RatioTexts) {
    struct Case {
        int m, e;
        const char* text;
    } cases[] = {
        {0, 5, "0.0e0"}, {25, 7, "2.5e-6"}, {5, 3, "5.0e-3"}, {10, 2, "1.0e-1"}, {99, 9, "9.9e-8"}};
    for (const Case& c : cases) EXPECT_EQ(ratio_text(c.m, c.e), c.text) << c.m << " " << c.e;
    // The optional third argument replaces the decimal point, here with a comma.
    EXPECT_EQ(ratio_text(25, 7, ','), "2,5e-6");
    // A negative mantissa means there is no reading and gives the dashes; a zero mantissa gives
    // the below-floor text instead of 0.0.
    EXPECT_EQ(error_ratio_text(0, -1, 0), "-----");
    EXPECT_EQ(error_ratio_text(0, 0, 0), "< 1.0e-8");
    EXPECT_EQ(error_ratio_text(2.5e-6, 25, 7), "2.5e-6");
}

// cber_value uses a different scale from ratio_text: 31 and 2 give 3.1 / 10^2 = 3.1e-2, above one
// percent, which turns light red, while 31 and 4 give 3.1e-4 and keep the window colour.
TEST(RfTexts, CberAlarmsFromOnePercent) {
    // value = mantissa / 10 / 10^exponent
    const CberValue high = cber_value(0, 31, 2);
    EXPECT_EQ(high.text, "3.1e-2");
    EXPECT_DOUBLE_EQ(high.value, 3.1e-2);
    EXPECT_EQ(high.colour, RfColour::LightRed);
    const CberValue low = cber_value(0, 31, 4);
    EXPECT_EQ(low.text, "3.1e-4");
    EXPECT_EQ(low.colour, RfColour::Window);
    EXPECT_EQ(cber_value(0, 0, 0).text, "< 1.0e-8");
    // A negative first argument marks the read as failed: read is false and the text is the
    // dashes, whatever the mantissa.
    const CberValue none = cber_value(-20, 31, 2);
    EXPECT_FALSE(none.read);
    EXPECT_EQ(none.text, "-----");
}

// Every standard ends in the same five error rows; only the head of the list differs.
TEST(RfTexts, ParameterRowsOfEachStandard) {
    const std::vector<std::string> tail = {"Demod Lock", "FEC Lock", "CBER", "BER", "PER"};
    auto with_tail = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    EXPECT_EQ(labels(sc::kDvbT), with_tail({"Standard", "Constellation", "FFT Mode",
                                            "Guard Interval", "Hierarchy", "Stream", "HP Code rate",
                                            "LP Code rate", "Spectral inversion", "VCO Code"}));
    EXPECT_EQ(
        labels(sc::kDvbT2),
        with_tail({"Standard", "Constellation", "FFT Mode", "Guard Interval", "Code rate",
                   "Rotated", "Short frame", "Number PLP", "Spectral inversion", "VCO Code"}));
    EXPECT_EQ(labels(sc::kDvbC), with_tail({"Standard", "Constellation", "Symbol rate",
                                            "Spectral inversion", "VCO Code"}));
    EXPECT_EQ(labels(sc::kDvbS), with_tail({"Standard", "Constellation", "Symbol rate", "Code rate",
                                            "Polarization", "Band", "Spectral inversion"}));
    std::vector<std::string> s2 =
        with_tail({"Standard", "Constellation", "Symbol rate", "Code rate", "Polarization", "Band",
                   "Spectral inversion", "Pilots"});
    // Of these standards, only DVB-S2 has a frame error row, and it is appended after the shared
    // tail.
    s2.push_back("FER");  // below PER
    EXPECT_EQ(labels(sc::kDvbS2), s2);
    EXPECT_EQ(labels(-1), labels(sc::kDvbT2));  // not tuned yet

    // Rows arranged before any read already hold a value; for DVB-S2 the four error rows start at
    // the below-floor text.
    for (const ParamRow& r : arranged_rows(sc::kDvbS2)) {
        if (r.label == "CBER" || r.label == "BER" || r.label == "PER" || r.label == "FER") {
            EXPECT_EQ(r.value, "< 1.0e-8") << r.label;
        }
    }
}

// DVB-T codes map to texts: fft_mode 2 is " 8K" with a leading space, guard_interval 3 is "1/4",
// code_rate_hp 1 is "2/3", and hierarchy 0 shows "No" with stream "HP".
TEST(RfTexts, ParameterValues) {
    RfReads t;
    t.status = locked_status(sc::kDvbT);
    t.status.constellation = constellation::kQam64;
    t.status.fft_mode = 2;
    t.status.guard_interval = 3;
    t.status.hierarchy = 0;
    t.status.code_rate_hp = 1;
    t.status.code_rate_lp = 0;
    t.status.vco_code = 498;
    t.status.uncorrs = 12;
    const std::vector<ParamRow> rows = parameter_rows(t, {}, cber_value(0, 31, 4));
    EXPECT_EQ(row_value(rows, "Standard"), "DVB-T");
    EXPECT_EQ(row_value(rows, "Constellation"), "QAM64");
    EXPECT_EQ(row_value(rows, "FFT Mode"), " 8K");
    EXPECT_EQ(row_value(rows, "Guard Interval"), "1/4");
    EXPECT_EQ(row_value(rows, "Hierarchy"), "No");
    EXPECT_EQ(row_value(rows, "HP Code rate"), "2/3");
    EXPECT_EQ(row_value(rows, "Stream"), "HP");
    // Numeric fields are right-aligned to eight characters, so 498 gets five leading spaces.
    EXPECT_EQ(row_value(rows, "VCO Code"), "     498");
    EXPECT_EQ(row_value(rows, "Demod Lock"), "Locked");
    EXPECT_EQ(row_value(rows, "BER"), "< 1.0e-8");
    // PER was never set on this status, so it shows the dashes even though the front end is
    // locked.
    EXPECT_EQ(row_value(rows, "PER"), "-----");
    EXPECT_EQ(row_value(rows, "CBER"), "3.1e-4");
    EXPECT_EQ(wrong_packets_text(12), "      12");
    EXPECT_EQ(wrong_packets_text(-1), "-----");

    RfReads s2;
    s2.status = locked_status(sc::kDvbS2);
    s2.status.symbol_rate = 27'500'000;
    s2.status.pilots = 1;
    s2.status.fer = 2.5e-6;
    s2.status.fer_mant = 25;
    s2.status.fer_exp = 7;
    // The second argument {1, 1} comes out as Vertical polarization and High band; FER is
    // formatted from its own mantissa and exponent and sits in the last row.
    const std::vector<ParamRow> srows = parameter_rows(s2, {1, 1}, {});
    EXPECT_EQ(row_value(srows, "Symbol rate"), "27500000");
    EXPECT_EQ(row_value(srows, "Polarization"), "Vertical");
    EXPECT_EQ(row_value(srows, "Band"), "High");
    EXPECT_EQ(row_value(srows, "Pilots"), "ON");
    EXPECT_EQ(srows.back().label, "FER");
    EXPECT_EQ(srows.back().value, "2.5e-6");

    // A receiver without the detailed status reads: no made-up values.
    RfReads hw = t;
    // Dropping the extended flag blanks every field that only the detailed reads provide, and CBER
    // is blank too, given a failed read. The constellation, taken from the basic status, stays.
    hw.status.extended = false;
    const std::vector<ParamRow> hrows = parameter_rows(hw, {}, cber_value(-20, 0, 0));
    for (const char* label : {"FFT Mode", "Guard Interval", "Hierarchy", "HP Code rate",
                              "LP Code rate", "VCO Code", "CBER"})
        EXPECT_EQ(row_value(hrows, label), "-----") << label;
    EXPECT_EQ(row_value(hrows, "Constellation"), "QAM64");
}

// indicator_values returns one optional entry per meter; the second argument supplies the MER,
// which is computed outside the status.
TEST(RfTexts, IndicatorTexts) {
    FrontEndStatus s = locked_status(sc::kDvbC);
    s.ssi = 87;
    s.sqi = -1;
    s.rssi = -38;
    s.c_n = 36.25;
    s.freq_offset = -3;
    s.if_agc = 120;
    s.timing_offset = 12;
    const auto v = indicator_values(s, 33.456);
    auto text = [&](Indicator i) { return v[size_t(i)]->text; };
    EXPECT_EQ(text(Indicator::Ssi), "87 %");
    // A negative SQI is clamped to zero in both the text and the value.
    EXPECT_EQ(text(Indicator::Sqi), "0 %");
    EXPECT_EQ(v[size_t(Indicator::Sqi)]->value, 0);
    // RSSI -38 is shown as -38 + 108 = 70 in dBµV.
    EXPECT_EQ(text(Indicator::Rssi), "70 dB\xC2\xB5V");
    EXPECT_EQ(text(Indicator::CN), "36.25 dB");
    // The supplied MER of 33.456 is rounded to two decimals.
    EXPECT_EQ(text(Indicator::Mer), "33.46 dB");
    EXPECT_EQ(text(Indicator::Fo), "-3 KHz");
    EXPECT_EQ(text(Indicator::If), "120");
    EXPECT_EQ(text(Indicator::To), "12 ppm");

    // Without detailed reads and with no computed MER, the MER, frequency offset and timing offset
    // meters are absent rather than zero.
    s.extended = false;
    const auto hw = indicator_values(s, std::nullopt);
    EXPECT_FALSE(hw[size_t(Indicator::Mer)]);
    EXPECT_FALSE(hw[size_t(Indicator::Fo)]);
    EXPECT_FALSE(hw[size_t(Indicator::To)]);
}

// t2_version 131 prints its digits dotted, profile 0 is T2-Base, bw_ext 1 is "extended", pilot
// pattern 7 is PP7, and the system id is printed in decimal.
TEST(RfTexts, T2Boxes) {
    RfReads r;
    r.status = locked_status(sc::kDvbT2);
    r.status.t2_version = 131;
    r.status.t2_profile = 0;
    r.status.t2_bw_ext = 1;
    r.status.t2_pilot_pattern = 7;
    r.status.t2_system_id = 8449;
    const auto status = t2_status_texts(r.status);
    EXPECT_EQ(status[0], "1.3.1");
    EXPECT_EQ(status[1], "T2-Base");
    EXPECT_EQ(status[2], "SISO");
    EXPECT_EQ(status[3], "extended");
    EXPECT_EQ(status[4], "PP7");
    EXPECT_EQ(status[5], "8449");

    // With no FEF present, the first cell reads "  no", padded to four characters, and the rest
    // are zeros; once a FEF is present and read with status 0, the r.fef values are shown.
    EXPECT_EQ(t2_fef_texts(r), (std::array<std::string, 4>{"  no", "0", "0", "0"}));
    r.status.t2_fef_present = 1;
    r.fef_status = 0;
    r.fef = {1, 4000, 2};
    EXPECT_EQ(t2_fef_texts(r), (std::array<std::string, 4>{" yes", "1", "4000", "2"}));

    // The split fields are combined: group id 1 and 2 give 1 * 16 + 2 = 18, and the block count 1
    // and 72 gives 1 * 128 + 72 = 200.
    PlpRead p;
    p.status = 0;
    p.info.plp_id = 1;
    p.info.plp_type = 2;
    p.info.group_id_msb = 1;
    p.info.group_id_lsb = 2;
    p.info.code_rate = 2;
    p.info.constellation = 2;
    p.info.num_blocks_max_msb = 1;
    p.info.num_blocks_max_lsb = 72;
    p.info.plp_mode = 2;
    const auto grid = plp_texts(1, p, PlpTextStyle::Grid);
    EXPECT_EQ(grid[0], "1");
    EXPECT_EQ(grid[1], "TYPE2");
    EXPECT_EQ(grid[2], "18");
    EXPECT_EQ(grid[3], "TS");
    EXPECT_EQ(grid[4], "2/3");
    EXPECT_EQ(grid[5], "QAM64");
    EXPECT_EQ(grid[7], "64K LDPC");
    EXPECT_EQ(grid[8], "200");
    EXPECT_EQ(grid[12], "high efficiency");
    // The spin-edit style uses underscores where the grid style uses spaces.
    EXPECT_EQ(plp_texts(1, p, PlpTextStyle::SpinEdit)[12], "high_efficiency");
    p.info.plp_type = 0;
    p.info.payload_type = 7;
    // plp_type 0 is the common PLP, and an unmapped payload type is shown as its number followed
    // by "(unknown)".
    EXPECT_EQ(plp_texts(0, p, PlpTextStyle::Grid)[1], "COMMON");
    EXPECT_EQ(plp_texts(0, p, PlpTextStyle::Grid)[3], "7 (unknown)");
    // A failed PLP read blanks its fields with the dashes.
    p.status = -20;
    EXPECT_EQ(plp_texts(2, p, PlpTextStyle::Grid)[5], "-----");
}

}  // namespace
}  // namespace zentrio::frontend
