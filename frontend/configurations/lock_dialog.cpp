/*
 * Holds the state of the lock dialog without widgets. kLayouts, kept parallel to kStandardChoices,
 * gives each standard its frequency range, drop-downs and defaults. select_standard resets the
 * fields to a layout's defaults. preset_from maps the last TuningRequest back onto field indexes,
 * and result maps the fields forward into a request copied from that one. kDvbTBandwidths,
 * kDvbT2Bandwidths and kCableConstellations turn combo indexes into driver values, so each must
 * stay in the order of the items of its ChoiceField.
 */
#include "frontend/configurations/lock_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

constexpr std::string_view kMhzLabel = "Frequency (MHz)";
constexpr std::string_view kKhzLabel = "Frequency (KHz)";

// Bandwidth combo items in Hz, per terrestrial standard.
constexpr std::array kDvbTBandwidths = {6'000'000, 7'000'000, 8'000'000};
// Parallel to the items of kDvbT2Bandwidth: index 4, its default, is 8'000'000 Hz.
constexpr std::array kDvbT2Bandwidths = {1'700'000, 5'000'000, 6'000'000, 7'000'000, 8'000'000};
// Constellation combo of cable: index -> driver code.
constexpr std::array kCableConstellations = {constellation::kQamAuto, constellation::kQam16,
                                             constellation::kQam32,   constellation::kQam64,
                                             constellation::kQam128,  constellation::kQam256};

// Default index 2 is "8 MHz", matching kDvbTBandwidths[2].
const ChoiceField kDvbTBandwidth{"Bandwidth", {"6 MHz", "7 MHz", "8 MHz"}, 2};
const ChoiceField kDvbT2Bandwidth{"Bandwidth", {"1.7 MHz", "5 MHz", "6 MHz", "7 MHz", "8 MHz"}, 4};
const ChoiceField kLockMode{"Lock mode", {"Any", "T2 - Base", "T2 - Lite"}, 0};
const ChoiceField kConstellation{
    "Constellation", {"QAM-Auto", "QAM-16", "QAM-32", "QAM-64", "QAM-128", "QAM-256"}, 0};
const ChoiceField kPolarization{"Polarization", {"Horizontal", "Vertical"}, 0};
const ChoiceField kBand{"Band", {"Low", "High"}, 0};

// Cable shares the terrestrial MHz field; its range reaches down to the
// VHF cable channels the terrestrial range would exclude.
const LockFieldLayout kLayouts[] = {
    {kMhzLabel, 3, 470.0, 862.0, 474.0, kDvbTBandwidth, false, {}, false, 0, true},
    {kMhzLabel, 3, 470.0, 862.0, 474.0, kDvbT2Bandwidth, true, kLockMode, false, 0, true},
    {kMhzLabel, 3, 47.0, 862.0, 474.0, kConstellation, false, {}, true, 6'875'000, false},
    {kKhzLabel, 0, 950'000, 2'150'000, 1'000'000, kPolarization, true, kBand, true, 27'500'000,
     false},
    {kKhzLabel, 0, 950'000, 2'150'000, 1'000'000, kPolarization, true, kBand, true, 27'500'000,
     false},
};
// preset_from and result index kStandardChoices with the same index as kLayouts, so both tables
// must have the same length.
static_assert(std::size(kLayouts) == std::size(kStandardChoices));

// Returns the position of value, or fallback when value is absent: 7'000'000 in kDvbTBandwidths
// gives 1, while 5'000'000 gives the fallback, so an unknown value keeps the layout default.
template <size_t N>
int index_of(const std::array<int, N>& table, int value, int fallback) {
    const auto it = std::find(table.begin(), table.end(), value);
    return it == table.end() ? fallback : int(it - table.begin());
}

// The index is clamped into the table, so -1 gives the first value and 9 gives the last.
template <size_t N>
int value_at(const std::array<int, N>& table, int index) {
    return table[size_t(std::clamp(index, 0, int(N) - 1))];
}

// Returns -1 for a code not in kStandardChoices, and preset_from then leaves the dialog unchanged.
int standard_index_of(int code) {
    for (size_t i = 0; i < std::size(kStandardChoices); ++i)
        if (kStandardChoices[i].code == code) return int(i);
    return -1;
}

}  // namespace

// An out-of-range index such as -1 gets the first layout rather than reading outside kLayouts.
const LockFieldLayout& lock_field_layout(int standard_index) {
    return kLayouts[size_t(std::clamp(standard_index, 0, int(std::size(kLayouts)) - 1))];
}

// With 3 entries the description reads "Channel 4"; the fields start with the first layout's
// defaults.
LockDialog::LockDialog(size_t entries) : description("Channel " + std::to_string(entries + 1)) {
    select_standard(0);
}

// Rounds to the layout's decimals, then clamps into its range: 474.16649 becomes 474.166, and 900
// becomes 862. Satellite has 0 decimals, so the scale is 1.
void LockDialog::set_frequency(double value) {
    const LockFieldLayout& l = layout();
    const double scale = std::pow(10.0, l.frequency_decimals);
    frequency = std::clamp(std::round(value * scale) / scale, l.frequency_min, l.frequency_max);
}

void LockDialog::select_standard(int index) {
    standard_index = std::clamp(index, 0, int(std::size(kLayouts)) - 1);
    const LockFieldLayout& l = layout();
    frequency = l.frequency_default;
    second_index = l.second.default_index;
    // Layouts without a third field keep third_index at 0; auto_detect is not reset here.
    third_index = l.has_third ? l.third.default_index : 0;
    symbol_rate = l.symbol_rate_default;
}

// select_standard comes first, so set_frequency below clamps to the new layout's range; satellite
// keeps only the standard and the layout defaults.
void LockDialog::preset_from(const TuningRequest& last) {
    const int index = standard_index_of(last.standard);
    if (index < 0) return;
    select_standard(index);
    switch (last.standard) {
        case standard::kDvbT:
            // The request holds Hz and the field holds MHz: 474'000'000 becomes 474.0.
            set_frequency(last.frequency / 1'000'000.0);
            second_index = index_of(kDvbTBandwidths, last.bandwidth, second_index);
            break;
        case standard::kDvbT2:
            set_frequency(last.frequency / 1'000'000.0);
            second_index = index_of(kDvbT2Bandwidths, last.bandwidth, second_index);
            // The lock mode is used directly as the combo index, clamped to its three items.
            third_index = std::clamp(last.t2_lock_mode, 0, int(kLockMode.items.size()) - 1);
            break;
        case standard::kDvbC:
            set_frequency(last.frequency / 1'000'000.0);
            symbol_rate = std::clamp(last.symbol_rate, kSymbolRateMin, kSymbolRateMax);
            second_index = index_of(kCableConstellations, last.constellation, second_index);
            break;
        default:  // satellite: the standard only
            break;
    }
}

LockDialogResult LockDialog::result(const TuningRequest& last) const {
    LockDialogResult out;
    TuningRequest& r = out.request;
    // Copying last first keeps every field that the switch below does not set.
    r = last;
    r.standard = kStandardChoices[size_t(std::clamp(standard_index, 0, 4))].code;
    // The MHz field holds whole kHz; going through kHz keeps 474.166 from
    // becoming 474165999 Hz in binary floating point.
    const auto khz_of_mhz = [](double mhz) { return int(std::llround(mhz * 1000.0)) * 1000; };
    switch (r.standard) {
        case standard::kDvbT:
        case standard::kDvbT2:
            r.frequency = khz_of_mhz(frequency);
            if (r.standard == standard::kDvbT) {
                r.bandwidth = value_at(kDvbTBandwidths, second_index);
                r.stream = 0;
            } else {
                r.bandwidth = value_at(kDvbT2Bandwidths, second_index);
                r.t2_lock_mode = third_index;
            }
            // auto_detect is returned only for terrestrial standards; otherwise it stays false.
            out.auto_detect = auto_detect;
            break;
        case standard::kDvbC:
            r.frequency = khz_of_mhz(frequency);
            r.symbol_rate = symbol_rate;
            r.constellation = value_at(kCableConstellations, second_index);
            break;
        default:  // DVB-S, DVB-S2
            // The satellite field is already in kHz and whole, so it is only converted to int.
            // Polarisation and band follow the item order of kPolarization and kBand: index 0 maps
            // to 0, and any other index maps to 1.
            r.frequency = int(frequency);
            r.bandwidth = 8'000'000;
            r.symbol_rate = symbol_rate;
            r.polarisation = second_index != 0 ? 1 : 0;
            r.band = third_index != 0 ? 1 : 0;
            break;
    }
    return out;
}

}  // namespace zentrio::frontend
