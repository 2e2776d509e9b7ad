/*
 * Turns the front end's status record and reads into the strings, colours and meter values of the
 * RF displays. The parameter box works in two steps: parameter_labels picks the non-empty labels
 * of one kRows column for the standard, and parameter_rows fills each label by finding the same
 * name in value_table and calling its function with a ValueContext. Values that only the detailed
 * status carries go through detail, which shows kNoValue while status.extended is false.
 * ratio_parts turns a mantissa and exponent into digits and a power; ratio_text and cber_value
 * both use it, so CBER's colour follows the exponent its text shows.
 */
#include "frontend/rf/rf_texts.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

// BGR colours of the original design, as 0xRRGGBB.
constexpr uint32_t kGreenRgb = 0x2DC45E;
constexpr uint32_t kLightRedRgb = 0xFFB0B0;

// snprintf cuts anything past 63 characters and always adds the terminator, so the returned string
// holds at most 63 characters.
std::string printf_text(const char* format, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Copies a string_view constant into an owned string, which is the type ParamRow and the text
// arrays store.
std::string text(std::string_view v) {
    return std::string(v);
}

// Rows of " DVB parameters " by standard (columns DVB-T, DVB-T2, DVB-C,
// DVB-S, DVB-S2); "" hides the row. Named after the box's label controls.
constexpr int kStandardColumns[] = {sc::kDvbT, sc::kDvbT2, sc::kDvbC, sc::kDvbS, sc::kDvbS2};
// The index into label is the index into kStandardColumns, so label[2] is the DVB-C text of the
// row.
struct RowLabels {
    const char* control;
    std::array<std::string_view, 5> label;
};
// Entries are in display order from top to bottom. For DVB-C (column 2), the empty entries leave
// ten rows: Standard, Constellation, Symbol rate, Spectral inversion, VCO Code, the two locks and
// the three error rows.
constexpr RowLabels kRows[] = {
    {"Label2", {"Standard", "Standard", "Standard", "Standard", "Standard"}},
    {"Label10",
     {"Constellation", "Constellation", "Constellation", "Constellation", "Constellation"}},
    {"Label9", {"FFT Mode", "FFT Mode", "Symbol rate", "Symbol rate", "Symbol rate"}},
    {"Label8", {"Guard Interval", "Guard Interval", "", "Code rate", "Code rate"}},
    {"Label7", {"Hierarchy", "Code rate", "", "", ""}},
    {"Label6", {"Stream", "Rotated", "", "Polarization", "Polarization"}},
    {"Label5", {"HP Code rate", "Short frame", "", "Band", "Band"}},
    {"Label4", {"LP Code rate", "Number PLP", "", "", ""}},
    {"Label1",
     {"Spectral inversion", "Spectral inversion", "Spectral inversion", "Spectral inversion",
      "Spectral inversion"}},
    {"Label3", {"VCO Code", "VCO Code", "VCO Code", "", "Pilots"}},
    {"Label11", {"Demod Lock", "Demod Lock", "Demod Lock", "Demod Lock", "Demod Lock"}},
    {"Label12", {"FEC Lock", "FEC Lock", "FEC Lock", "FEC Lock", "FEC Lock"}},
    {"Label34", {"CBER", "CBER", "CBER", "CBER", "CBER"}},
    {"Label14", {"BER", "BER", "BER", "BER", "BER"}},
    {"Label16", {"PER", "PER", "PER", "PER", "PER"}},
};

// Returns the position of the standard in kStandardColumns, which parameter_labels uses to pick
// one label from each row.
size_t standard_column(int standard) {
    for (size_t c = 0; c < std::size(kStandardColumns); ++c)
        if (kStandardColumns[c] == standard) return c;
    return 1;  // DVB-T2: the rows of a receiver not tuned yet
}

// arranged_rows gives exactly these labels the below-floor text. Every other row starts blank.
bool error_field(std::string_view label) {
    return label == "CBER" || label == "BER" || label == "PER" || label == "FER";
}

// s is a reference into reads.status. It stays valid because reads is declared, and so
// initialised, before it.
struct ValueContext {
    const RfReads& reads;
    const TunedLnb& lnb;
    const CberValue& cber;
    const FrontEndStatus& s = reads.status;
};

using ValueFn = std::function<ParamRow(const ValueContext&)>;

// The label stays empty because parameter_rows copies only value and colour out of the result.
ParamRow value(std::string v, RfColour colour = RfColour::Window) {
    return {"", std::move(v), colour};
}
// A value only the demodulator's detailed status gives.
ParamRow detail(const ValueContext& c, std::string v) {
    // The text is built in every case. While status.extended is false it is thrown away and
    // kNoValue is shown.
    return value(c.s.extended ? std::move(v) : text(kNoValue));
}
// Any positive lock code counts as locked. Zero and negative codes show the unlock text on light
// red.
ParamRow lock_value(int lock) {
    return lock > 0 ? value(text(kLockedText), RfColour::Green)
                    : value(text(kUnlockedText), RfColour::LightRed);
}

// A function-local static, built once on first use. parameter_rows looks labels up here by linear
// search, so a kRows label with no entry here shows kNoValue. FER has an entry even though only
// the DVB-S2 list adds that label.
const std::vector<std::pair<std::string_view, ValueFn>>& value_table() {
    static const std::vector<std::pair<std::string_view, ValueFn>> t = {
        {"Standard",
         [](const ValueContext& c) { return value(text(standard_text(c.s.standard))); }},
        {"Constellation",
         [](const ValueContext& c) { return value(text(constellation_text(c.s.constellation))); }},
        {"FFT Mode",
         [](const ValueContext& c) { return detail(c, text(fft_mode_text(c.s.fft_mode))); }},
        {"Guard Interval",
         [](const ValueContext& c) {
             return detail(c, text(guard_interval_text(c.s.guard_interval)));
         }},
        {"Symbol rate",
         [](const ValueContext& c) { return value(printf_text("%u", unsigned(c.s.symbol_rate))); }},
        {"Code rate",
         [](const ValueContext& c) { return value(text(code_rate_text(c.s.code_rate))); }},
        {"Hierarchy",
         [](const ValueContext& c) {
             // A hierarchy code below 1 reads "No". Any other code is shown as its number, and
             // only with extended status.
             return detail(c, c.s.hierarchy < 1 ? "No" : std::to_string(c.s.hierarchy));
         }},
        {"Stream", [](const ValueContext& c) { return value(text(stream_text(c.s.stream))); }},
        {"HP Code rate",
         [](const ValueContext& c) { return detail(c, text(code_rate_text(c.s.code_rate_hp))); }},
        {"LP Code rate",
         [](const ValueContext& c) { return detail(c, text(code_rate_text(c.s.code_rate_lp))); }},
        {"Rotated",
         [](const ValueContext& c) { return detail(c, text(t2_rotation_text(c.s.t2_rotated))); }},
        {"Short frame",
         [](const ValueContext& c) { return detail(c, text(t2_frame_text(c.s.t2_short_frame))); }},
        {"Number PLP",
         [](const ValueContext& c) { return detail(c, std::to_string(c.s.t2_num_plp)); }},
        {"Polarization",
         [](const ValueContext& c) { return value(text(polarisation_text(c.lnb.polarisation))); }},
        {"Band", [](const ValueContext& c) { return value(text(band_text(c.lnb.band))); }},
        {"Spectral inversion",
         [](const ValueContext& c) { return value(printf_text("%8d", c.s.spectral_inversion)); }},
        {"VCO Code",
         [](const ValueContext& c) { return detail(c, printf_text("%8d", c.s.vco_code)); }},
        {"Pilots", [](const ValueContext& c) { return value(text(pilots_text(c.s.pilots))); }},
        {"Demod Lock", [](const ValueContext& c) { return lock_value(c.s.demod_lock); }},
        {"FEC Lock", [](const ValueContext& c) { return lock_value(c.s.fec_lock); }},
        {"CBER", [](const ValueContext& c) { return value(c.cber.text, c.cber.colour); }},
        {"BER",
         [](const ValueContext& c) {
             // Mantissa -1 gives "-----" and a value of 0 gives "< 1.0e-8". Otherwise the text is
             // built from the mantissa and exponent, not from v.
             return value(error_ratio_text(c.s.ber, c.s.ber_mant, c.s.ber_exp));
         }},
        {"PER",
         [](const ValueContext& c) {
             return value(error_ratio_text(c.s.per, c.s.per_mant, c.s.per_exp));
         }},
        {"FER",
         [](const ValueContext& c) {
             return value(error_ratio_text(c.s.fer, c.s.fer_mant, c.s.fer_exp));
         }},
    };
    return t;
}

// A code outside the table prints its number: code 5 against the four payload names gives "5
// (unknown)", and so does any negative code.
template <size_t N>
std::string coded(int code, const std::array<std::string_view, N>& texts) {
    if (code < 0 || size_t(code) >= N) return std::to_string(code) + " (unknown)";
    return std::string(texts[size_t(code)]);
}

constexpr std::array<std::string_view, 3> kPlpTypes = {"COMMON", "DATA_TYPE1", "DATA_TYPE2"};
constexpr std::array<std::string_view, 4> kPayloads = {"GFPS", "GCS", "GSE", "TS"};
constexpr std::array<std::string_view, 8> kPlpCodeRates = {"1/2", "3/5", "2/3", "3/4",
                                                           "4/5", "5/6", "1/3", "2/5"};
constexpr std::array<std::string_view, 4> kPlpConstellations = {"QPSK", "QAM16", "QAM64", "QAM256"};
constexpr std::array<std::string_view, 2> kPlpRotation = {"Normal", "Rotated"};
constexpr std::array<std::string_view, 2> kFecTypes = {"16K LDPC", "64K LDPC"};
// Grid and SpinEdit differ only in spelling: spaces for the grid, underscores for the spin edit.
constexpr std::array<std::string_view, 4> kPlpModesGrid = {"not specified", "normal",
                                                           "high efficiency", "reserved"};
constexpr std::array<std::string_view, 4> kPlpModesSpin = {"not_specified", "normal",
                                                           "high_efficiency", "reserved"};

// "DATA_TYPE1" shows as "TYPE1": everything up to the first '_' goes.
std::string plp_type_text(int code) {
    std::string t = coded(code, kPlpTypes);
    // Only a known code is cut at the underscore, so an "(unknown)" text is kept whole. "COMMON"
    // has no underscore and passes unchanged.
    if (code >= 0 && size_t(code) < kPlpTypes.size()) {
        const size_t bar = t.find('_');
        if (bar != std::string::npos) t = t.substr(bar + 1);
    }
    return t;
}

// Size = msb * 128 + lsb: msb 2 and lsb 5 give 261. Group IDs use 16 instead, so msb 3 and lsb 4
// give 52.
constexpr int kHighPart = 128;  // PLP sizes come as high and low parts
constexpr int kGroupHighPart = 16;

// whole and tenth are the two digits printed around the decimal character, and power is the
// printed exponent.
struct RatioParts {
    int whole = 0, tenth = 0, power = 0;
};

// The ratio is m * 10^-e. With m = 5 and e = 7 the result is {5, 0, -7}, "5.0e-7". With m = 25 and
// e = 7 it is {2, 5, -6}, "2.5e-6". m = 0 prints "0.0e0", and m of 100 or more gives more than one
// whole digit (125 gives 12.5).
RatioParts ratio_parts(int m, int e) {
    if (m == 0) return {};
    if (m < 10) return {m, 0, -e};
    return {m / 10, m % 10, 1 - e};
}

}  // namespace

uint32_t rf_colour_rgb(RfColour colour) {
    switch (colour) {
        case RfColour::Green:
            return kGreenRgb;
        case RfColour::LightRed:
            return kLightRedRgb;
        case RfColour::Window:
            break;
    }
    // Window, and any value outside the three enumerators, returns 0.
    return 0;
}

// The decimal character is passed straight to the format, so the caller picks the separator.
std::string ratio_text(int m, int e, char decimal) {
    const RatioParts p = ratio_parts(m, e);
    return printf_text("%d%c%de%d", p.whole, decimal, p.tenth, p.power);
}

std::string error_ratio_text(double v, int m, int e, char decimal) {
    // The mantissa check comes first, so a read that gave no mantissa shows "-----" even when v is
    // 0.
    if (m == -1) return text(kNoValue);
    if (v == 0) return text(kBelowFloor);
    return ratio_text(m, e, decimal);
}

CberValue cber_value(int status, int m, int e) {
    CberValue c;
    // A failed read returns the defaults: read false, text "-----", window colour.
    if (status != 0) return c;
    c.read = true;
    // The text passes e + 1 so it shows the same number as value. With m = 25 and e = 2, value is
    // 2.5 / 100 = 0.025 and ratio_text(25, 3) gives "2.5e-2". Power -2 then turns the field light
    // red.
    c.value = m / 10.0 / std::pow(10.0, e);
    c.text = c.value == 0 ? text(kBelowFloor) : ratio_text(m, e + 1);
    // An exponent of -1 or -2 in the text: a CBER of 1e-2 or more.
    const int power = ratio_parts(m, e + 1).power;
    if (c.value != 0 && (power == -1 || power == -2)) c.colour = RfColour::LightRed;
    return c;
}

std::vector<std::string_view> parameter_labels(int standard) {
    // An unknown standard falls back to the DVB-T2 column, so it gets the T2 rows.
    const size_t col = standard_column(standard);
    std::vector<std::string_view> out;
    for (const RowLabels& r : kRows)
        if (!r.label[col].empty()) out.push_back(r.label[col]);
    // DVB-S2 shows its FER below PER.
    if (standard == sc::kDvbS2) out.push_back("FER");
    return out;
}

// Rows come out in label order. Each row starts as kNoValue on the window colour and takes the
// value and colour of the first matching value_table entry.
std::vector<ParamRow> parameter_rows(const RfReads& reads, const TunedLnb& lnb,
                                     const CberValue& cber) {
    const ValueContext c{reads, lnb, cber};
    std::vector<ParamRow> out;
    for (std::string_view label : parameter_labels(reads.status.standard)) {
        ParamRow row{std::string(label), text(kNoValue)};
        for (const auto& [name, fn] : value_table()) {
            if (name != label) continue;
            const ParamRow v = fn(c);
            row.value = v.value;
            row.colour = v.colour;
            break;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Gives the labels of the standard with no values read yet. The colour stays Window throughout.
std::vector<ParamRow> arranged_rows(int standard) {
    std::vector<ParamRow> out;
    for (std::string_view label : parameter_labels(standard))
        out.push_back({std::string(label), error_field(label) ? text(kBelowFloor) : ""});
    return out;
}

std::string wrong_packets_text(int uncorrs) {
    // -1 means no count. Any other count is right-aligned in eight characters.
    return uncorrs == -1 ? text(kNoValue) : printf_text("%8u", unsigned(uncorrs));
}

IndicatorValue mer_indicator(double mer_db) {
    return {mer_db, printf_text("%.2f", mer_db) + " dB"};
}

// SSI, SQI, RSSI, C/N and IF are set on every refresh. MER is set only when mer_db holds a value,
// and FO and TO only with extended status. Every other slot stays nullopt.
std::array<std::optional<IndicatorValue>, kIndicators> indicator_values(
    const FrontEndStatus& s, std::optional<double> mer_db) {
    std::array<std::optional<IndicatorValue>, kIndicators> v;
    auto set = [&v](Indicator i, double value, std::string t) {
        v[size_t(i)] = IndicatorValue{value, std::move(t)};
    };
    set(Indicator::Ssi, s.ssi, printf_text("%d", s.ssi) + " %");
    // An SQI of -1 drives the meter to 0 % and does not leave it out.
    if (s.sqi == -1) {
        set(Indicator::Sqi, 0, "0 %");
    } else {
        set(Indicator::Sqi, s.sqi, printf_text("%d", s.sqi) + " %");
    }
    // The status gives dBm and the meter shows dBµV: -60 shows as 48.
    const int rssi = s.rssi + kRssiDbuvOffset;
    set(Indicator::Rssi, rssi, printf_text("%d", rssi) + " dB\xC2\xB5V");
    set(Indicator::CN, s.c_n, printf_text("%.2f", s.c_n) + " dB");
    if (mer_db) v[size_t(Indicator::Mer)] = mer_indicator(*mer_db);
    if (s.extended) {
        set(Indicator::Fo, s.freq_offset, std::to_string(s.freq_offset) + " KHz");
        set(Indicator::To, s.timing_offset, std::to_string(s.timing_offset) + " ppm");
    }
    set(Indicator::If, s.if_agc, std::to_string(s.if_agc));
    return v;
}

// The order matches kT2StatusLabels. Without extended status all nine read "-----".
std::array<std::string, 9> t2_status_texts(const FrontEndStatus& s) {
    if (!s.extended) {
        std::array<std::string, 9> none;
        none.fill(text(kNoValue));
        return none;
    }
    return {text(t2_version_text(s.t2_version)),
            text(t2_profile_text(s.t2_profile)),
            text(t2_tx_mode_text(s.t2_tx_mode)),
            text(t2_bw_ext_text(s.t2_bw_ext)),
            text(t2_pilot_pattern_text(s.t2_pilot_pattern)),
            std::to_string(s.t2_system_id),
            std::to_string(s.t2_cell_id),
            std::to_string(s.t2_network_id),
            std::to_string(s.t2_tx_availability)};
}

std::array<std::string, 4> t2_fef_texts(const RfReads& r) {
    const FrontEndStatus& s = r.status;
    if (!s.extended) return {text(kNoValue), text(kNoValue), text(kNoValue), text(kNoValue)};
    const std::string present = text(t2_fef_present_text(s.t2_fef_present));
    // Without an FEF the three numbers read "0". With one whose read failed they read "-----", and
    // the Present text stays in either case.
    if (s.t2_fef_present != 1) return {present, "0", "0", "0"};
    if (r.fef_status != 0) return {present, text(kNoValue), text(kNoValue), text(kNoValue)};
    return {present, std::to_string(r.fef.type), std::to_string(r.fef.length),
            std::to_string(r.fef.repetition)};
}

// The fifteen texts follow kPlpColumns. A failed read still shows its index in the PLP ID column
// so the row can be told apart.
std::array<std::string, 15> plp_texts(int index, const PlpRead& read, PlpTextStyle style) {
    std::array<std::string, 15> t;
    if (read.status != 0) {
        t.fill(text(kNoValue));
        t[0] = std::to_string(index);
        return t;
    }
    const PlpInfo& p = read.info;
    t = {std::to_string(p.plp_id),
         plp_type_text(p.plp_type),
         std::to_string(p.group_id_msb * kGroupHighPart + p.group_id_lsb),
         coded(p.payload_type, kPayloads),
         coded(p.code_rate, kPlpCodeRates),
         coded(p.constellation, kPlpConstellations),
         coded(p.rotation, kPlpRotation),
         coded(p.fec_type, kFecTypes),
         std::to_string(p.num_blocks_max_msb * kHighPart + p.num_blocks_max_lsb),
         std::to_string(p.frame_interval_msb * kHighPart + p.frame_interval_lsb),
         std::to_string(p.time_il_length_msb * kHighPart + p.time_il_length_lsb),
         std::to_string(p.time_il_type),
         coded(p.plp_mode, style == PlpTextStyle::Grid ? kPlpModesGrid : kPlpModesSpin),
         std::to_string(p.static_flag),
         std::to_string(p.static_padding_flag)};
    return t;
}

}  // namespace zentrio::frontend
