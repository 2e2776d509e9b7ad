#pragma once
// PCR and PTS measurements of the reader's analysis, and the rate formats.
#include <cstdint>
#include <string>

namespace zentrio {

struct AnalysisState;
struct pid_record;
struct PacketInfo;

// "2.4 PCR_accuracy_error" beyond this, either way.
inline constexpr int32_t kPcrAccuracyLimitNs = 500;

// 27 MHz value of the PCR in the adaptation field of packet p.
int64_t read_pcr(const uint8_t* p);
// adaptation_field_length > 0 and PCR_flag.
inline bool packet_carries_pcr(const uint8_t* p) {
    return p[4] > 0 && (p[5] & 0x10) != 0;
}

// One PCR of a PCR PID: repetition, discontinuity and accuracy against the
// PID's own rate over a window that starts again after a discontinuity, a
// loss on the PID (`pcr_lost` of the record) or a leap; updates pcr_ts_rate.
void measure_pcr(AnalysisState& state, pid_record& rec, const uint8_t* packet,
                 const PacketInfo& info, uint32_t now);

// A PES start whose header carries a PTS.
bool pts_present(const uint8_t* packet, int payload);
// burst_ms: the length of the burst the packet arrived in, taken off the gap.
void check_pts(AnalysisState& state, pid_record& rec, uint16_t pid, uint32_t now, int32_t burst_ms);

// Chart time of a PCR: hour 0 with its minutes, seconds and milliseconds, in days.
double pcr_chart_time(int64_t pcr);

// "%.2f Mbit/s", "%.2f kbit/s" or "%.2f bit/s" by size.
std::string format_rate(double bits_per_second);

}  // namespace zentrio
