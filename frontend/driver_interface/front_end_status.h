#pragma once
// The front-end status record the status read fills, and the smaller
// records of the other reads.
#include <array>
#include <cstdint>

namespace zentrio::frontend {

struct FrontEndStatus {
    int standard = -1;
    int demod_lock = 0;
    int fec_lock = 0;
    double c_n = 0;
    double ber = 0, per = 0, fer = 0;
    int ber_mant = -1, ber_exp = 0;
    int per_mant = -1, per_exp = 0;
    int fer_mant = -1, fer_exp = 0;
    int uncorrs = -1;
    int if_agc = 0;
    int freq_offset = 0;    // kHz
    int timing_offset = 0;  // ppm
    int stream = 0;
    int fft_mode = 0;
    int guard_interval = 0;
    int constellation = 0;
    int symbol_rate = 0;
    int code_rate_hp = 0, code_rate_lp = 0, code_rate = 0;
    int hierarchy = 0;
    int spectral_inversion = 0;
    int pilots = 0;
    int rssi = 0;  // dBm
    int ssi = 0, sqi = -1;
    int vco_code = 0;
    int tuned_frequency = 0;  // Hz; kHz for DVB-S/S2
    int bandwidth_hz = 0;
    int t2_rotated = 0, t2_short_frame = 0, t2_num_plp = 0, t2_pilot_pattern = 0;
    int t2_bw_ext = 0, t2_version = 0, t2_system_id = 0, t2_profile = 0, t2_tx_mode = 0;
    int t2_fef_present = 0;
    // The rest of the driver's T2 status shown in the T2 box.
    int t2_cell_id = 0, t2_network_id = 0, t2_tx_availability = 0;
    // The demodulator's detailed status was read: offsets, DVB-T TPS and
    // T2 L1 fields, PER, FER and the VCO code. Parts that offer no such
    // read leave it false and those fields at their empty values.
    bool extended = false;
};

struct T2FefInfo {
    int type = 0, length = 0, repetition = 0;
};

// L1 fields of one PLP; the split values keep the driver's high and low parts.
struct PlpInfo {
    int plp_id = 0;
    int plp_type = 0;  // 0 COMMON, 1 DATA_TYPE1, 2 DATA_TYPE2
    int group_id_msb = 0, group_id_lsb = 0;
    int payload_type = 3;
    int code_rate = 0;
    int constellation = 0;
    int rotation = 0;
    int fec_type = 1;
    int num_blocks_max_msb = 0, num_blocks_max_lsb = 0;
    int frame_interval_msb = 0, frame_interval_lsb = 0;
    int time_il_length_msb = 0, time_il_length_lsb = 0;
    int time_il_type = 0;
    int plp_mode = 0;
    int static_flag = 0, static_padding_flag = 0;
};

inline constexpr int kEchoCount = 6;  // Max, First, Last, Max2, Max3, Max4
struct EchoProfile {
    std::array<int, kEchoCount> location_us{};
    std::array<int, kEchoCount> amplitude{};  // 0..255
};

inline constexpr int kMaxEqualizerTaps = 50;
struct EqualizerProfile {
    int count = 0;  // 48 cable, 11 satellite
    std::array<int, kMaxEqualizerTaps> coefficient{};
};

inline constexpr int kSpectrumBins = 1400;
struct Spectrum {
    std::array<int, kSpectrumBins> offset_mhz{};  // whole MHz from the tuned frequency
    std::array<int, kSpectrumBins> level{};
};

}  // namespace zentrio::frontend
