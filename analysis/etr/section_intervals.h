#pragma once
// Repetition checks of the PSI/SI sections, run in the reader's analysis
// for PIDs below 32 and for PMT PIDs.
#include <cstdint>

namespace zentrio {

struct AnalysisState;
struct pid_record;

// gap: compensated time since this PID's previous packet (ms); table_id:
// first payload byte of a section start, else 0xFF; burst_ms: the length of
// the burst the packet arrived in, taken off the measured intervals.
void check_section_intervals(AnalysisState& state, pid_record& rec, uint16_t pid, uint8_t table_id,
                             int64_t gap, uint32_t now, bool is_pmt, int64_t burst_ms);

// The MIP's synchronization_time_stamp window: counts "MIP_timing_error"
// when two consecutive steps differ. Kept by the MIP dissection.
class MipTiming {
  public:
    // stamp: synchronization_time_stamp in 100 ns units. True when an error was counted.
    bool add(uint32_t stamp, class EtrCounters& counters);
    void reset() { count_ = 0; }

  private:
    double ms_[3] = {};
    int count_ = 0;
};

}  // namespace zentrio
