#pragma once
// The channels on air for the emulated receiver, read from an INI file
// (format: emulator/CHANNEL_PLAN.md). A bad entry is refused with a
// message that names the file and the line.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentrio::emulator {

struct PlpSpec {
    int id = 0;
    int type = 1;           // 0 COMMON, 1 DATA_TYPE1, 2 DATA_TYPE2
    int constellation = 3;  // 0 QPSK, 1 QAM16, 2 QAM64, 3 QAM256
    int code_rate = 2;      // 0 1/2, 1 3/5, 2 2/3, 3 3/4, 4 4/5, 5 5/6
};

struct EchoSpec {
    double delay_us = 0;
    int amplitude = 255;  // 0..255
};

struct ImpairmentSpec {
    enum class Kind { LockLoss, TransportError, ContinuityError, PcrJitter };
    Kind kind = Kind::LockLoss;
    double start_s = 0;
    double duration_s = 0;
    double every_s = 0;  // 0: once
    double value = 0;    // transport errors: 1 packet in N; continuity: ms between drops;
                         // PCR jitter: peak ns

    // Whether the impairment acts at t seconds after the channel was tuned.
    bool active_at(double t) const;
};

struct ChannelSpec {
    std::string id;  // section name
    std::string name;
    int line = 0;  // line of the section's first key, for messages
    int standard = 0;
    int64_t frequency = 0;  // Hz; kHz for DVB-S/S2
    int bandwidth_hz = 8'000'000;
    int symbol_rate = 0;
    int polarisation = 0;  // 0 horizontal, 1 vertical
    int band = 0;          // 0 low, 1 high
    int constellation = 2;
    int code_rate = 1;
    int code_rate_lp = 1;
    int guard_interval = 2;
    int fft_mode = 2;
    int hierarchy = 0;
    int pilots = 1;
    int t2_profile = 0;
    int t2_version = 131;
    int t2_pilot_pattern = 7;
    int t2_system_id = 0;
    int t2_cell_id = 0;
    int t2_network_id = 0;
    int t2_rotated = 0;
    int t2_bw_ext = 1;
    int t2_tx_mode = 0;
    int t2_frame = 1;  // 0 short, 1 normal
    int fef_present = 0, fef_type = 0, fef_length = 0, fef_repetition = 0;
    std::vector<PlpSpec> plps;
    double level_dbm = -50;
    double cn_db = 30;
    int freq_offset_khz = 0;
    int timing_offset_ppm = 0;
    std::vector<EchoSpec> echoes;
    std::string stream_path;   // resolved; empty when not found
    std::string stream_error;  // why the stream cannot be played
    double bitrate_bps = 0;    // declared rate for a capture without PCR
    double mux_rate_bps = 0;   // channel rate such a capture is filled up to; 0: its own
    int lock_time_ms = 0;      // 0: the standard's usual time
    std::vector<ImpairmentSpec> impairments;
};

struct ChannelPlan {
    std::string path;
    std::vector<ChannelSpec> channels;
    // By section name, channel name or 1-based number.
    const ChannelSpec* find(std::string_view key) const;
};

// base_dir: folder relative stream paths start from (the plan's folder);
// repo_dir: second place to look (the source tree), may be empty.
bool parse_channel_plan(std::span<const uint8_t> bytes, const std::string& origin,
                        const std::string& base_dir, const std::string& repo_dir, ChannelPlan& plan,
                        std::string* error);
bool load_channel_plan(const std::string& path, const std::string& repo_dir, ChannelPlan& plan,
                       std::string* error);

// Minimum C/N (dB) at which a receiver holds lock on this modulation.
double required_cn_db(const ChannelSpec& ch);

}  // namespace zentrio::emulator
