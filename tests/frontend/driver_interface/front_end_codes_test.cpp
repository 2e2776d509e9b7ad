/*
 * Checks the fixed code-to-text tables used for display, the reverse lookups from text to code,
 * and the satellite/terrestrial family tests. Each text function takes an int code and returns a
 * string_view. Codes outside a table give "Unknown".
 */
#include "frontend/driver_interface/front_end_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrio::frontend {
namespace {

// std::function lets text functions of different tables share one case list.
struct TextCase {
    const char* name;
    std::function<std::string_view(int)> fn;
    int code;
    std::string_view text;
};

// Texts are compared exactly, including the padding some tables carry (" 2K", "Low ", "normal  ").
// Gaps inside a table and negative codes give "Unknown", as constellation 9 and code rate -1 show.
// T2 version 131 reads "1.3.1", but 130 is unknown.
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

// Every code of the tables the RF displays show, against their texts.
TEST(FrontEndCodes, WholeTablesOfTheRfDisplays) {
    struct Table {
        const char* name;
        std::function<std::string_view(int)> fn;
        std::vector<std::pair<int, std::string_view>> texts;
    };
    // Each table is listed code by code. The constellation codes jump from 16 to 100, and the
    // standard codes from 9 to 100 and 200.
    const Table tables[] = {
        {"guard interval",
         guard_interval_text,
         {{0, "1/32"},
          {1, "1/16"},
          {2, "1/8"},
          {3, "1/4"},
          {4, "1/128"},
          {5, "19/128"},
          {6, "19/256"},
          {7, "1/64"},
          {8, "Unknown"}}},
        {"fft",
         fft_mode_text,
         {{0, " 2K"}, {1, " 4K"}, {2, " 8K"}, {3, "16K"}, {4, "32K"}, {5, " 1K"}, {6, "Unknown"}}},
        {"code rate",
         code_rate_text,
         {{0, "1/2"},    {1, "2/3"},    {2, "3/4"},     {3, "4/5"},    {4, "5/6"},    {5, "7/8"},
          {6, "8/9"},    {7, "9/10"},   {8, "1/3"},     {9, "1/4"},    {10, "2/5"},   {11, "3/5"},
          {12, "5/9"},   {13, "7/9"},   {14, "8/15"},   {15, "11/15"}, {16, "13/18"}, {17, "9/20"},
          {18, "11/20"}, {19, "23/36"}, {20, "25/36"},  {21, "13/45"}, {22, "26/45"}, {23, "28/45"},
          {24, "32/45"}, {25, "77/90"}, {26, "Unknown"}}},
        {"constellation",
         constellation_text,
         {{0, "QAM16"},
          {1, "QAM32"},
          {2, "QAM64"},
          {3, "QAM128"},
          {4, "QAM256"},
          {5, "QPSK"},
          {6, "8PSK"},
          {7, "QAM1024"},
          {8, "QAM4096"},
          {9, "Unknown"},
          {10, "8APSK"},
          {11, "16APSK"},
          {12, "16APSK_L"},
          {13, "32APSK_1"},
          {14, "32APSK_2"},
          {15, "32APSK_L"},
          {16, "DQPSK"},
          {100, "QAMAUTO"}}},
        {"standard",
         standard_text,
         {{0, "DVB-T"},
          {1, "DVB-C"},
          {2, "DVB-S"},
          {3, "DVB-S2"},
          {4, "ANALOG"},
          {5, "DVB-T2"},
          {6, "DSS"},
          {7, "MCNS"},
          {8, "DVB-C2"},
          {9, "ISDB-T"},
          {100, "SLEEP"},
          {200, "OFF"}}},
    };
    for (const Table& t : tables)
        for (const auto& [code, text] : t.texts)
            EXPECT_EQ(t.fn(code), text) << t.name << " " << code;
}

// An unknown text maps to -1 rather than to any standard.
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
