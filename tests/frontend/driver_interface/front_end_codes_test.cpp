#include "frontend/driver_interface/front_end_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace zentrio::frontend {
namespace {

struct TextCase {
    const char* name;
    std::function<std::string_view(int)> fn;
    int code;
    std::string_view text;
};

TEST(FrontEndCodes, TextsOfEveryTable) {
    const TextCase cases[] = {
        {"standard", standard_text, 0, "DVB-T"},
        {"standard", standard_text, 5, "DVB-T2"},
        {"standard", standard_text, 3, "DVB-S2"},
        {"standard", standard_text, 100, "SLEEP"},
        {"standard", standard_text, 200, "OFF"},
        {"standard", standard_text, 10, "Unknown"},
        {"constellation", constellation_text, 5, "QPSK"},
        {"constellation", constellation_text, 9, "Unknown"},
        {"constellation", constellation_text, 12, "16APSK_L"},
        {"constellation", constellation_text, 100, "QAMAUTO"},
        {"code rate", code_rate_text, 0, "1/2"},
        {"code rate", code_rate_text, 25, "77/90"},
        {"code rate", code_rate_text, 26, "Unknown"},
        {"code rate", code_rate_text, -1, "Unknown"},
        {"fft", fft_mode_text, 0, " 2K"},
        {"fft", fft_mode_text, 4, "32K"},
        {"guard", guard_interval_text, 6, "19/256"},
        {"polarisation", polarisation_text, 2, "Unchanged"},
        {"band", band_text, 0, "Low "},
        {"stream", stream_text, 1, "LP"},
        {"bw ext", t2_bw_ext_text, 0, "normal  "},
        {"rotation", t2_rotation_text, 0, "normal "},
        {"profile", t2_profile_text, 1, "T2-Lite"},
        {"version", t2_version_text, 131, "1.3.1"},
        {"version", t2_version_text, 130, "Unknown"},
        {"fef", t2_fef_present_text, 0, "  no"},
        {"tx mode", t2_tx_mode_text, 1, "MISO"},
        {"pilot pattern", t2_pilot_pattern_text, 8, "PP8"},
        {"pilot pattern", t2_pilot_pattern_text, 0, "Unknown"},
        {"frame", t2_frame_text, 1, "normal "},
        {"pilots", pilots_text, 1, "ON"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.fn(c.code), c.text) << c.name << " " << c.code;
}

TEST(FrontEndCodes, ReverseLookupAndFamilies) {
    EXPECT_EQ(standard_from_text("DVB-T2"), standard::kDvbT2);
    EXPECT_EQ(standard_from_text("DVB-X"), -1);
    EXPECT_EQ(constellation_from_text("QAM256"), constellation::kQam256);
    EXPECT_TRUE(is_satellite(standard::kDvbS2));
    EXPECT_FALSE(is_satellite(standard::kDvbT2));
    EXPECT_TRUE(is_terrestrial(standard::kDvbT2));
}

}  // namespace
}  // namespace zentrio::frontend
