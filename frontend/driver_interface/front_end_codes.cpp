/*
 * Maps driver codes to the texts the program shows and maps standard and constellation texts back
 * to codes. Sparse codes sit in CodeText lists searched linearly. Dense codes sit in arrays where
 * the code is the index. An unmatched or out-of-range code reads kUnknownText, and an unmatched
 * text gives -1. Several texts carry padding blanks, so they line up in displays and a reverse
 * search must match them exactly.
 */
#include "frontend/driver_interface/front_end_codes.h"

#include <array>
#include <span>

namespace zentrio::frontend {
namespace {

struct CodeText {
    int code;
    std::string_view text;
};

// The first entry with the code wins.
std::string_view lookup(std::span<const CodeText> table, int code) {
    for (const CodeText& e : table)
        if (e.code == code) return e.text;
    return kUnknownText;
}

// Exact comparison, case and blanks included: "dvb-t" or "DVB-T " returns -1.
int reverse(std::span<const CodeText> table, std::string_view text) {
    for (const CodeText& e : table)
        if (e.text == text) return e.code;
    return -1;
}

// Searched, not indexed, because the codes jump to 100 and 200.
constexpr CodeText kStandards[] = {
    {standard::kDvbT, "DVB-T"},   {standard::kDvbC, "DVB-C"},   {standard::kDvbS, "DVB-S"},
    {standard::kDvbS2, "DVB-S2"}, {standard::kAnalog, "ANALOG"}, {standard::kDvbT2, "DVB-T2"},
    {standard::kDss, "DSS"},      {standard::kMcns, "MCNS"},     {standard::kDvbC2, "DVB-C2"},
    {standard::kIsdbT, "ISDB-T"}, {standard::kSleep, "SLEEP"},   {standard::kOff, "OFF"},
};

constexpr CodeText kConstellations[] = {
    {constellation::kQam16, "QAM16"},       {constellation::kQam32, "QAM32"},
    {constellation::kQam64, "QAM64"},       {constellation::kQam128, "QAM128"},
    {constellation::kQam256, "QAM256"},     {constellation::kQpsk, "QPSK"},
    {constellation::k8Psk, "8PSK"},         {constellation::kQam1024, "QAM1024"},
    {constellation::kQam4096, "QAM4096"},   {constellation::k8Apsk, "8APSK"},
    {constellation::k16Apsk, "16APSK"},     {constellation::k16ApskL, "16APSK_L"},
    {constellation::k32Apsk1, "32APSK_1"},  {constellation::k32Apsk2, "32APSK_2"},
    {constellation::k32ApskL, "32APSK_L"},  {constellation::kDqpsk, "DQPSK"},
    {constellation::kQamAuto, "QAMAUTO"},
};

// Code n is the nth text: code 5 reads "7/8". signal_quality's kCodeRates produces only codes 0 to
// 11.
constexpr std::array<std::string_view, 26> kCodeRates{
    "1/2",   "2/3",   "3/4",   "4/5",   "5/6",   "7/8",   "8/9",   "9/10",  "1/3",
    "1/4",   "2/5",   "3/5",   "5/9",   "7/9",   "8/15",  "11/15", "13/18", "9/20",
    "11/20", "23/36", "25/36", "13/45", "26/45", "28/45", "32/45", "77/90"};

// Texts indexed from code 0; the blanks belong to the texts.
template <size_t N>
std::string_view indexed(const std::array<std::string_view, N>& texts, int code) {
    // Checks negatives before the size_t cast. Code 6 for the six-entry kFft reads Unknown.
    if (code < 0 || size_t(code) >= N) return kUnknownText;
    return texts[size_t(code)];
}

// Padded to three characters: code 5 reads " 1K".
constexpr std::array<std::string_view, 6> kFft{" 2K", " 4K", " 8K", "16K", "32K", " 1K"};
constexpr std::array<std::string_view, 8> kGuard{"1/32",  "1/16",   "1/8",    "1/4",
                                                  "1/128", "19/128", "19/256", "1/64"};
constexpr std::array<std::string_view, 3> kPolarisation{"Horizontal", "Vertical", "Unchanged"};
constexpr std::array<std::string_view, 3> kBand{"Low ", "High", "Unchanged"};
constexpr std::array<std::string_view, 2> kStream{"HP", "LP"};
constexpr std::array<std::string_view, 2> kBwExt{"normal  ", "extended"};
constexpr std::array<std::string_view, 2> kRotation{"normal ", "rotated"};
constexpr std::array<std::string_view, 2> kProfile{"T2-Base", "T2-Lite"};
// Sparse version numbers, so a searched list: 121 reads "1.2.1".
constexpr CodeText kT2Versions[] = {{111, "1.1.1"}, {121, "1.2.1"}, {131, "1.3.1"}};
constexpr std::array<std::string_view, 2> kFefPresent{"  no", " yes"};
constexpr std::array<std::string_view, 2> kTxMode{"SISO", "MISO"};
// Index 0 is empty and is never shown, because t2_pilot_pattern_text answers Unknown below code 1.
// Code 3 reads "PP3".
constexpr std::array<std::string_view, 9> kPilotPattern{"",    "PP1", "PP2", "PP3", "PP4",
                                                         "PP5", "PP6", "PP7", "PP8"};
constexpr std::array<std::string_view, 2> kFrame{"short  ", "normal "};
constexpr std::array<std::string_view, 2> kPilots{"OFF", "ON"};

}  // namespace

// Only DVB-S and DVB-S2 count as satellite, and only DVB-T and DVB-T2 as terrestrial. DVB-C,
// DVB-T2's neighbours in the code list and ISDB-T are neither.
bool is_satellite(int s) { return s == standard::kDvbS || s == standard::kDvbS2; }
bool is_terrestrial(int s) { return s == standard::kDvbT || s == standard::kDvbT2; }

std::string_view standard_text(int code) { return lookup(kStandards, code); }
std::string_view constellation_text(int code) { return lookup(kConstellations, code); }
std::string_view code_rate_text(int code) { return indexed(kCodeRates, code); }
std::string_view fft_mode_text(int code) { return indexed(kFft, code); }
std::string_view guard_interval_text(int code) { return indexed(kGuard, code); }
std::string_view polarisation_text(int code) { return indexed(kPolarisation, code); }
std::string_view band_text(int code) { return indexed(kBand, code); }
std::string_view stream_text(int code) { return indexed(kStream, code); }
std::string_view t2_bw_ext_text(int code) { return indexed(kBwExt, code); }
std::string_view t2_rotation_text(int code) { return indexed(kRotation, code); }
std::string_view t2_profile_text(int code) { return indexed(kProfile, code); }
std::string_view t2_version_text(int code) { return lookup(kT2Versions, code); }
std::string_view t2_fef_present_text(int code) { return indexed(kFefPresent, code); }
std::string_view t2_tx_mode_text(int code) { return indexed(kTxMode, code); }
std::string_view t2_pilot_pattern_text(int code) {
    return code >= 1 ? indexed(kPilotPattern, code) : kUnknownText;
}
std::string_view t2_frame_text(int code) { return indexed(kFrame, code); }
std::string_view pilots_text(int code) { return indexed(kPilots, code); }

// Only these two lists have a reverse lookup; indexed texts cannot be turned back into codes.
int standard_from_text(std::string_view t) { return reverse(kStandards, t); }
int constellation_from_text(std::string_view t) { return reverse(kConstellations, t); }

}  // namespace zentrio::frontend
