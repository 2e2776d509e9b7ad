#pragma once
// The texts of the "RF Source" box under the tree: its caption and picture,
// and the frequency, bandwidth or symbol rate, and bitrate labels. Made from
// the front end's status when a run starts; the first network name of the
// multiplex then renames it.
#include <string>
#include <string_view>

#include "frontend/driver_interface/front_end_status.h"

namespace zentrio {

struct SourceBox {
    enum Image : int { kLocked = 0, kUnlocked = 1, kIdle = 2 };

    std::string caption = "RF Source ";
    int image = kIdle;
    std::string frequency;  // ActiveFLabel
    std::string band;       // ActiveBLabel: bandwidth or symbol rate
    std::string bitrate;    // ActiveSLabel

    bool operator==(const SourceBox&) const = default;
};

// "Bitrate: %.2f MBit/s" of a rate in bit/s; before a rate is measured (0)
// the neutral text below, never a rate of 0.
inline constexpr std::string_view kBitrateMeasuring = "Bitrate: measuring";
std::string bitrate_label(double bps);
// "DVB-T", "DVB-C", "DVB-S2", ... and for DVB-T2 its profile: "DVB-T2 Base".
std::string delivery_system_name(const frontend::FrontEndStatus& status);

// A run's box: "RF Source (" + delivery system + ") ", the frequency in MHz
// with three decimals, the bandwidth (terrestrial) or symbol rate, the
// transport rate from the PCRs.
SourceBox running_source_box(const frontend::FrontEndStatus& status, double pcr_ts_rate);

// A NIT actual's network name: the caption becomes "RF Source: " + name +
// " ", and what stood in the old caption's brackets goes in front of the
// frequency label (only the first time: the renamed caption has none).
void rename_source(SourceBox& box, std::string_view network_name);

}  // namespace zentrio
