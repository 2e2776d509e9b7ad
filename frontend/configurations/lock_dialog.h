#pragma once
// What the "Enter new configuration" dialog shows and returns, without any
// widget: the fields each standard needs, their presets from the last
// tuning, and the tuning request built from them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/configurations/tuning.h"

namespace zentrio::frontend {

// One drop-down of the dialog: its label, items and default item.
struct ChoiceField {
    std::string_view label;
    std::vector<std::string_view> items;
    int default_index = 0;
};

// The fields of one standard (index into kStandardChoices).
struct LockFieldLayout {
    std::string_view frequency_label;
    int frequency_decimals = 3;  // 0: an integer field
    double frequency_min = 0, frequency_max = 0, frequency_default = 0;
    ChoiceField second;      // always shown
    bool has_third = false;  // "Lock mode" or "Band"
    ChoiceField third;
    bool has_symbol_rate = false;
    int symbol_rate_default = 0;
    bool has_auto_detect = false;  // shown at the symbol rate's place
};

inline constexpr std::string_view kSymbolRateLabel = "Symbol Rate (symb/s)";
inline constexpr int kSymbolRateMin = 1;
inline constexpr int kSymbolRateMax = 99'999'999;

const LockFieldLayout& lock_field_layout(int standard_index);

// What the dialog adds to a tuning request besides its own fields.
struct LockDialogResult {
    TuningRequest request;
    bool auto_detect = false;  // terrestrial standards only
};

class LockDialog {
  public:
    explicit LockDialog(size_t entries);

    // Rebuilds the other fields for a standard with their defaults.
    void select_standard(int index);
    // The "Add" preset from the last tuning of the window.
    void preset_from(const TuningRequest& last);

    const LockFieldLayout& layout() const { return lock_field_layout(standard_index); }
    // OK is available once a standard is chosen.
    bool ok_enabled() const { return standard_index >= 0; }

    // `last` carries the fields this standard does not set.
    LockDialogResult result(const TuningRequest& last) const;

    std::string description;  // "Channel " + (entries + 1); not editable
    int standard_index = 0;
    double frequency = 0;  // MHz, or kHz for satellite
    int second_index = 0;
    int third_index = 0;
    int symbol_rate = 0;
    bool auto_detect = false;

    // Puts a value into the frequency field's range and precision.
    void set_frequency(double value);
};

}  // namespace zentrio::frontend
