#pragma once
// Endless playout of a transport-stream capture. Each pass after the
// first moves PCR, PTS and DTS on by the capture's duration and continues
// every PID's continuity counter from where the previous pass ended, so a
// looped capture shows no fault of the loop's making.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentrio::emulator {

class TsPlayout {
  public:
    // Whole packets from the first place where five sync bytes line up.
    // declared_bps is used only when the capture carries no PCR. channel_bps
    // (0: none) is the rate of the channel for a capture without PCR that is
    // slower: null packets fill the difference and the capture keeps its own
    // timing.
    static std::unique_ptr<TsPlayout> load(const std::string& path, double declared_bps,
                                           std::string* error, double channel_bps = 0);
    static std::unique_ptr<TsPlayout> from_bytes(const std::vector<uint8_t>& bytes,
                                                 double declared_bps, std::string* error,
                                                 double channel_bps = 0);

    // The rate the channel delivers, null packets included.
    double rate_bps() const { return channel_bps_ > 0 ? channel_bps_ : rate_bps_; }
    double capture_rate_bps() const { return rate_bps_; }
    bool rate_from_pcr() const { return rate_from_pcr_; }
    size_t packet_count() const { return packets_.size() / 188; }
    // Duration of one pass in 90 kHz units.
    int64_t loop_90k() const { return loop_90k_; }
    uint64_t emitted() const { return emitted_; }

    void next(uint8_t* out);
    void skip(uint64_t packets);

  private:
    TsPlayout() = default;
    void analyse(double declared_bps);
    void start_pass();
    void next_capture(uint8_t* out);
    void skip_capture(uint64_t packets);

    std::vector<uint8_t> packets_;
    double rate_bps_ = 0;
    bool rate_from_pcr_ = false;
    int64_t loop_90k_ = 0;
    uint64_t emitted_ = 0;
    size_t index_ = 0;
    int64_t pass_ = 0;
    std::array<int8_t, 8192> first_cc_{};  // -1: PID not in the capture
    std::array<bool, 8192> first_payload_{};
    std::array<int8_t, 8192> last_out_cc_{};  // -1: none emitted yet
    std::array<uint8_t, 8192> cc_offset_{};
    std::vector<double> pcr_loop_27m_;  // per PID: PCR advance of one pass
    int64_t mip_loop_100ns_ = 0;        // MIP time stamp advance of one pass
    // Filling with null packets: the capture's share of the channel's
    // packets and what it has accrued (a capture packet is due at 1).
    double channel_bps_ = 0;
    double share_ = 1;
    double due_ = 0;
};

// Turns each section the capture leaves unfinished at its end into stuffing
// (0xFF from its first byte to the end of its packet).
void end_open_sections(std::vector<uint8_t>& packets);

// Timestamp helpers on one packet, bounds-checked; false when absent.
// A null packet (PID 0x1FFF, payload only, all 0xFF).
void write_null_packet(uint8_t* out);
bool packet_pcr(const uint8_t* p, int64_t& pcr27);
bool add_to_pcr(uint8_t* p, int64_t delta27);
void add_to_pes_timestamps(uint8_t* p, int64_t delta90);
// Recomputes the CRC of a MIP packet (PID 21) after its header changed.
inline constexpr int kMipPid = 21;
void refresh_mip_crc(uint8_t* p);
// The MIP's synchronization_time_stamp (100 ns units within one second);
// false when the packet starts no MIP.
bool mip_time_stamp(const uint8_t* p, int64_t& stamp);
void set_mip_time_stamp(uint8_t* p, int64_t stamp);

}  // namespace zentrio::emulator
