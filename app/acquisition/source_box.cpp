/*
 * Turns a front end's status into the texts of the RF source box, and revises them when a network
 * name arrives. running_source_box sets all five fields from one status and a PCR-derived rate,
 * using the local formatting helpers. rename_source later rewrites the caption in place and moves
 * the bracketed delivery-system name in front of the frequency label.
 */
#include "app/acquisition/source_box.h"

#include <cstdio>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio {

namespace {

namespace fe = frontend;

constexpr double kMega = 1'000'000.0;

std::string format(const char* pattern, double value) {
    char text[48];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Strips leading and trailing bytes up to 0x20, which covers the spaces that the %8.x patterns pad
// with.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// As the configuration list writes it: "8 MHz", "1.7 MHz".
std::string bandwidth_text(int bandwidth_hz) {
    const std::string one_decimal(trim(format("%8.1f", bandwidth_hz / kMega)));
    // A trailing zero means a whole number of MHz: 8000000 formats as "8.0" and becomes "8 MHz",
    // while 1700000 stays "1.7 MHz".
    if (!one_decimal.empty() && one_decimal.back() == '0')
        return std::to_string(bandwidth_hz / 1'000'000) + " MHz";
    return one_decimal + " MHz";
}

}  // namespace

std::string bitrate_label(double bps) {
    // The negated test also sends NaN and negative rates to the measuring text.
    if (!(bps > 0)) return std::string(kBitrateMeasuring);
    return format("Bitrate: %.2f MBit/s", bps / kMega);
}

std::string delivery_system_name(const fe::FrontEndStatus& status) {
    std::string name(fe::standard_text(status.standard));
    // Any t2_profile other than 1 is shown as Base.
    if (status.standard == fe::standard::kDvbT2) name += status.t2_profile == 1 ? " Lite" : " Base";
    return name;
}

SourceBox running_source_box(const fe::FrontEndStatus& status, double pcr_ts_rate) {
    SourceBox box;
    box.caption = "RF Source (" + delivery_system_name(status) + ") ";
    box.image = status.demod_lock == 1 ? SourceBox::kLocked : SourceBox::kUnlocked;
    // Satellite frequencies are kept in kHz, the others in Hz.
    const double mhz = fe::is_satellite(status.standard) ? status.tuned_frequency / 1000.0
                                                         : status.tuned_frequency / kMega;
    // For example, a satellite tuned_frequency of 11494000 kHz gives "Frequency: 11494.000 MHz".
    box.frequency = "Frequency: " + std::string(trim(format("%8.3f MHz", mhz)));
    if (fe::is_terrestrial(status.standard))
        box.band = "Bandwidth: " + bandwidth_text(status.bandwidth_hz);
    else
        box.band =
            "Symbol Rate: " + std::string(trim(format("%8.2f Mbps", status.symbol_rate / kMega)));
    box.bitrate = bitrate_label(pcr_ts_rate);
    return box;
}

void rename_source(SourceBox& box, std::string_view network_name) {
    std::string taken;
    const size_t open = box.caption.find('(');
    if (open != std::string::npos) {
        // "RF Source (DVB-T2 Base) " leaves "DVB-T2 Base) ". Erasing two characters at the ')'
        // drops the bracket and its trailing space, so the frequency label becomes "DVB-T2 Base,
        // Frequency: ...".
        taken = box.caption.substr(open + 1);
        const size_t close = taken.find(')');
        if (close == std::string::npos)
            taken.clear();
        else
            taken.erase(close, 2);
    }
    box.caption = "RF Source: " + std::string(trim(network_name)) + " ";
    if (!taken.empty()) box.frequency = taken + ", " + box.frequency;
}

}  // namespace zentrio
