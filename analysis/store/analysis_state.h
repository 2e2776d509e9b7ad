#pragma once
// The records every thread of an analysis shares: the store and its lock,
// the PID and program lists, the indicator counters, the log and the
// measured values. One per main window (or per headless run).
#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "analysis/etr/etr_counters.h"
#include "analysis/rates/pcr_queue.h"
#include "analysis/store/pid_list.h"
#include "analysis/store/program_list.h"
#include "analysis/store/ts_store.h"
#include "core/clock.h"
#include "core/log_list.h"

namespace zentrio {

class StreamClock;

// Single writer (the reader thread) unless noted; read anywhere.
struct MeasuredValues {
    std::atomic<uint64_t> analysed_bytes{0};
    std::atomic<int32_t> transfer_ms{0};
    std::atomic<double> usb_rate{0};
    std::atomic<double> usb_rate_max{0};
    std::atomic<double> null_rate{0};
    std::atomic<double> udp_interval_us{0};
    std::atomic<int32_t> pcr_ts_rate{0};
    std::atomic<bool> acquisition_running{false};  // written by the main thread
    // Bumped by the main thread whenever a run starts or pauses: a consumer
    // that sees it change starts over even if it never saw the pause.
    std::atomic<uint32_t> run_serial{0};
    std::atomic<uint32_t> play_tick{0};
};

struct AnalysisState {
    explicit AnalysisState(Clock& clk, size_t store_size = kStoreSize)
        : clock(&clk), store(store_size) {}

    Clock* clock;
    // Set when the analysis runs on stream time (a file); fed with PCRs.
    StreamClock* stream_clock = nullptr;

    TsStore store;
    std::shared_mutex store_lock;
    PidList pid_list;
    PmtPidList pmt_pid_list;  // written under store_lock, read under it too
    ProgramList program_list;
    LogList log_list;
    EtrCounters etr_counters;
    MeasuredValues values;
    PcrQueue pcr_queue;
    PcrChartState pcr_chart;
};

// Whether the last PAT named `pid` as a PMT PID, for a thread that does not
// hold store_lock (the decoder names the PIDs, a new run clears them).
inline bool is_pmt_pid(AnalysisState& s, uint16_t pid) {
    std::shared_lock lock(s.store_lock);
    return s.pmt_pid_list.contains(pid);
}

// The same on the decoding thread, per packet, without the lock: the list's
// words are atomic, and a list cleared by a new run or a lock loss meanwhile
// only means one more packet decoded as before.
inline bool is_pmt_pid_as_writer(const AnalysisState& s, uint16_t pid) {
    return s.pmt_pid_list.contains(pid);
}

// Per-PID rate in bit/s; 0 while the record spans no time.
double pid_rate(const pid_record& r);

}  // namespace zentrio
