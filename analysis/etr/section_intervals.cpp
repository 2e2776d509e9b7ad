/*
 * Checks how often PSI/SI sections repeat and whether MIP time stamps step evenly, counting each
 * error and logging it as pid, marker and value. PAT and PMT are judged by the caller's gap; the
 * NIT, SDT and RST by the time since the PID's last actual-table section, kept in the record's
 * event_tick.
 */
#include "analysis/etr/section_intervals.h"

#include <string>

#include "analysis/store/analysis_state.h"
#include "core/ts_ids.h"

namespace zentrio {
namespace {

void log_interval(AnalysisState& s, uint16_t pid, const char* marker, int64_t value,
                  bool with_transfer) {
    std::string line = std::to_string(pid);
    line += marker;
    line += std::to_string(value);
    if (with_transfer) {
        line += ';';
        line += std::to_string(s.values.transfer_ms.load(std::memory_order_relaxed));
    }
    s.log_list.add(std::move(line));
}

// Time since the last section start of the watched table, less the burst.
int64_t compensated(const pid_record& r, uint32_t now, int64_t burst_ms) {
    // Unsigned subtraction survives a wrap of the tick; the burst comes off only when it is
    // shorter than the gap, so d is never negative.
    int64_t d = int64_t(uint32_t(now - r.event_tick));
    if (d > burst_ms) d -= burst_ms;
    return d;
}

struct TableWatch {
    uint16_t pid;
    uint8_t actual_table;
    int64_t too_long_ms;  // 0: no upper limit
    Etr counter;
    const char* marker;
};

constexpr TableWatch kWatches[] = {
    {kNitPid, kNitActualTableId, 10000, Etr::NitActualError, ";NIT;"},
    {kSdtPid, kSdtActualTableId, 2000, Etr::SdtActualError, ";SDT;"},
    {kRstPid, kRstTableId, 0, Etr::RstError, ";RST;"},
};
constexpr int64_t kTooShortMs = 25;
constexpr int64_t kPsiGapMs = 500;

}  // namespace

void check_section_intervals(AnalysisState& s, pid_record& r, uint16_t pid, uint8_t table_id,
                             int64_t gap, uint32_t now, bool is_pmt, int64_t burst_ms) {
    if (pid == kPatPid) {
        if (gap > kPsiGapMs) {
            s.etr_counters.increment(Etr::PatError2);
            log_interval(s, pid, ";PAT;", gap, false);
        }
        return;
    }
    for (const TableWatch& w : kWatches) {
        if (w.pid != pid) continue;
        const bool actual = table_id == w.actual_table;
        // A zero event_tick means no actual section yet, so the first one only starts the timing.
        if (r.event_tick != 0) {
            const int64_t d = compensated(r, now, burst_ms);
            // Too short applies only to the actual table; too long to any section on the PID, with
            // no limit for the RST.
            if ((actual && d < kTooShortMs) || (w.too_long_ms && d > w.too_long_ms)) {
                s.etr_counters.increment(w.counter);
                log_interval(s, pid, w.marker, d, true);
            }
        }
        if (actual) r.event_tick = now;
        return;
    }
    if (is_pmt && gap > kPsiGapMs) {
        s.etr_counters.increment(Etr::PmtError2);
        log_interval(s, pid, ";PMT;", gap, false);
    }
}

bool MipTiming::add(uint32_t stamp, EtrCounters& counters) {
    const double ms = stamp / 10000.0;
    if (count_ < 3) {
        ms_[count_++] = ms;
    } else {
        ms_[0] = ms_[1];
        ms_[1] = ms_[2];
        ms_[2] = ms;
    }
    if (count_ < 3) return false;
    const double o = ms_[0], m = ms_[1], n = ms_[2];
    // Steps wrap at 1000 ms: o = 950, m = 50 gives step1 = 50 + 1000 - 950 = 100.
    const auto step1 = int64_t(m > o ? m - o : m + 1000 - o);
    const auto step2 = int64_t(m < n ? n - m : n + 1000 - m);
    if (step1 == step2) return false;
    counters.increment(Etr::MipTimingError);
    return true;
}

}  // namespace zentrio
