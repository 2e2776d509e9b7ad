#pragma once
// The texts of the RF displays: the rows of the " DVB parameters " box
// for each standard and their values, the indicator labels, the DVB-T2
// status, FEF and PLP texts, and the error ratios. A value the receiver
// cannot give reads "-----", never a made-up number.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/rf/rf_reads.h"

namespace zentrio::frontend {

inline constexpr std::string_view kNoValue = "-----";
inline constexpr std::string_view kBelowFloor = "< 1.0e-8";
inline constexpr std::string_view kIdleIndicator = "---";
inline constexpr std::string_view kLockedText = "Locked";
inline constexpr std::string_view kUnlockedText = "Unlock";

enum class RfColour { Window, Green, LightRed };
// 0xRRGGBB of a field's background; 0 for the window's own colour.
uint32_t rf_colour_rgb(RfColour colour);

// "%d%c%de%d" of a mantissa m and exponent e: 25, 7 gives "2.5e-6".
std::string ratio_text(int mantissa, int exponent, char decimal = '.');
// BER, PER and FER: "-----" without a mantissa, "< 1.0e-8" for 0.
std::string error_ratio_text(double value, int mantissa, int exponent, char decimal = '.');

struct CberValue {
    bool read = false;
    double value = 0;
    std::string text{kNoValue};
    RfColour colour = RfColour::Window;
};
// The CBER read (value = mantissa / 10 / 10^exponent); light red from 1e-2.
CberValue cber_value(int status, int mantissa, int exponent);

struct ParamRow {
    std::string label;
    std::string value;
    RfColour colour = RfColour::Window;
};

// The labels of the rows shown for a standard, top to bottom. A standard
// without its own rows (none tuned yet) shows the DVB-T2 ones.
std::vector<std::string_view> parameter_labels(int standard);
// The rows with their values for the reads of one refresh.
std::vector<ParamRow> parameter_rows(const RfReads& reads, const TunedLnb& lnb,
                                     const CberValue& cber);
// The rows as they stand right after arranging: error fields "< 1.0e-8".
std::vector<ParamRow> arranged_rows(int standard);
// "Wrong packets": the uncorrectable count.
std::string wrong_packets_text(int uncorrs);

// The eight LED meters of " Indicators ", in the box's order.
enum class Indicator : size_t { Ssi, Sqi, Rssi, CN, Mer, Fo, If, To };
inline constexpr size_t kIndicators = 8;
struct IndicatorSpec {
    std::string_view name;
    double min, max;
};
inline constexpr std::array<IndicatorSpec, kIndicators> kIndicatorSpecs = {{
    {"SSI", 0, 100},
    {"SQI", 0, 100},
    {"RSSI", 0, 100},
    {"C/N", 0, 50},
    {"MER", 0, 50},
    {"FO", -1000, 1000},
    {"IF", 0, 255},
    {"TO", -200, 200},
}};
inline constexpr int kRssiDbuvOffset = 108;  // dBm to dBµV

struct IndicatorValue {
    double value = 0;
    std::string text{kIdleIndicator};
};
// One refresh; nullopt where the value is not known (the meter then
// keeps what it shows, or rests when it never had a value).
std::array<std::optional<IndicatorValue>, kIndicators> indicator_values(
    const FrontEndStatus& status, std::optional<double> mer_db);
IndicatorValue mer_indicator(double mer_db);

// " T2 Status ": Version, Mode, Tx Mode, Bandwidth ext., Pilot Pattern,
// System ID, Cell ID, Network ID, Tx availability.
inline constexpr std::array<std::string_view, 9> kT2StatusLabels = {
    "Version",   "Mode",    "Tx Mode",    "Bandwidth ext.", "Pilot Pattern",
    "System ID", "Cell ID", "Network ID", "Tx availability"};
std::array<std::string, 9> t2_status_texts(const FrontEndStatus& status);
// " T2 FEF ": Present, Type, Length, Repetition.
inline constexpr std::array<std::string_view, 4> kT2FefLabels = {"Present", "Type", "Length",
                                                                 "Repetition"};
std::array<std::string, 4> t2_fef_texts(const RfReads& reads);

// The fifteen PLP columns.
inline constexpr std::array<std::string_view, 15> kPlpColumns = {
    "PLP ID",        "PLP Type", "Group ID", "Payload type",      "Code rate",
    "Constellation", "Rotated",  "FEC Type", "Number max blocks", "Frame interval",
    "TI Length",     "TI Type",  "PLP Mode", "Static flag",       "Static padding flag"};
enum class PlpTextStyle { Grid, SpinEdit };
// The row of PLP index k; every field "-----" when the read failed.
std::array<std::string, 15> plp_texts(int index, const PlpRead& read, PlpTextStyle style);

}  // namespace zentrio::frontend
