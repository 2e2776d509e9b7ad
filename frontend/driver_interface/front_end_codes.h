#pragma once
// Standard, constellation and value codes of the front-end driver and the
// texts the program shows for them. Lookups are tables; a value without an
// entry reads "Unknown".
#include <string_view>

namespace zentrio::frontend {

namespace standard {
inline constexpr int kDvbT = 0;
inline constexpr int kDvbC = 1;
inline constexpr int kDvbS = 2;
inline constexpr int kDvbS2 = 3;
inline constexpr int kAnalog = 4;
inline constexpr int kDvbT2 = 5;
inline constexpr int kDss = 6;
inline constexpr int kMcns = 7;
inline constexpr int kDvbC2 = 8;
inline constexpr int kIsdbT = 9;
inline constexpr int kSleep = 100;
inline constexpr int kOff = 200;
}  // namespace standard

namespace constellation {
inline constexpr int kQam16 = 0;
inline constexpr int kQam32 = 1;
inline constexpr int kQam64 = 2;
inline constexpr int kQam128 = 3;
inline constexpr int kQam256 = 4;
inline constexpr int kQpsk = 5;
inline constexpr int k8Psk = 6;
inline constexpr int kQam1024 = 7;
inline constexpr int kQam4096 = 8;
inline constexpr int k8Apsk = 10;
inline constexpr int k16Apsk = 11;
inline constexpr int k16ApskL = 12;
inline constexpr int k32Apsk1 = 13;
inline constexpr int k32Apsk2 = 14;
inline constexpr int k32ApskL = 15;
inline constexpr int kDqpsk = 16;
inline constexpr int kQamAuto = 100;
}  // namespace constellation

inline constexpr std::string_view kUnknownText = "Unknown";

bool is_satellite(int standard_code);
bool is_terrestrial(int standard_code);  // DVB-T and DVB-T2

std::string_view standard_text(int code);
std::string_view constellation_text(int code);
std::string_view code_rate_text(int code);
std::string_view fft_mode_text(int code);
std::string_view guard_interval_text(int code);
std::string_view polarisation_text(int code);
std::string_view band_text(int code);
std::string_view stream_text(int code);
std::string_view t2_bw_ext_text(int code);
std::string_view t2_rotation_text(int code);
std::string_view t2_profile_text(int code);
std::string_view t2_version_text(int code);
std::string_view t2_fef_present_text(int code);
std::string_view t2_tx_mode_text(int code);
std::string_view t2_pilot_pattern_text(int code);
std::string_view t2_frame_text(int code);
std::string_view pilots_text(int code);

// Code of a standard or constellation text; -1 when there is none.
int standard_from_text(std::string_view text);
int constellation_from_text(std::string_view text);

}  // namespace zentrio::frontend
