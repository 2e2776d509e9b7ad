#pragma once
// Per-PID accounting records, kept in creation order with a constant-time
// lookup by PID. Insertion and clearing need store_lock exclusively; the
// reader updates records under the shared lock, and other threads may read
// a record between two of its updates (hence the relaxed fields).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/rates/pcr_window.h"
#include "core/relaxed.h"

namespace zentrio {

enum PidKind : uint8_t {
    kKindPcr = 0x01,
    kKindPsi = 0x02,
    kKindPts = 0x04,
    kKindEmm = 0x08,
    kKindEcm = 0x10,
};

struct pid_record {
    uint16_t pid = 0;
    Relaxed<uint8_t> kind = 0;
    Relaxed<uint8_t> stream_type = 0;
    Relaxed<uint8_t> last_cc = 255;
    // Counters are 64-bit: a PID of a 24/7 feed passes 2^31 packets within a day.
    Relaxed<int64_t> packets = 0;
    Relaxed<uint32_t> first_tick = 0;
    Relaxed<uint32_t> last_tick = 0;
    // Milliseconds from the first counted packet to the latest, summed gap by
    // gap: the 32-bit ticks wrap after 49.7 days, this never does.
    Relaxed<uint64_t> span_ms = 0;
    Relaxed<uint32_t> pcr_tick = 0;
    Relaxed<uint32_t> event_tick = 0;
    // PCR and byte count where the current segment of the PID's clock began
    // (its first PCR, or the last discontinuity, loss or leap) and at its latest PCR.
    Relaxed<int64_t> first_pcr = 0;
    Relaxed<int64_t> last_pcr = 0;
    Relaxed<int64_t> bytes_at_first_pcr = 0;
    Relaxed<int64_t> bytes_at_last_pcr = 0;
    // Summary of the PCR measurement for reports.
    Relaxed<int64_t> pcr_count = 0;
    Relaxed<int32_t> pcr_max_interval_ms = 0;
    Relaxed<int32_t> pcr_acc_min_ns = 0;
    Relaxed<int32_t> pcr_acc_max_ns = 0;
    Relaxed<int32_t> pcr_rate = 0;   // bit/s by this PID's own clock, 0 until known
    Relaxed<int64_t> pts_count = 0;  // PES starts with a PTS that were timed
    Relaxed<int64_t> cc_errors = 0;
    Relaxed<int64_t> duplicates = 0;  // packets sent a second time, which the standard allows

    // Reader thread only.
    PcrRateWindow pcr_window;
    PcrRate pcr_last_rate;         // the last rate known, kept across a new segment
    uint8_t pcr_rejected_run = 0;  // intervals in a row that did not fit the clock rate
    bool pcr_lost = false;         // a packet of the PID went missing since its last PCR
    bool last_was_duplicate = false;
};

class PidList {
  public:
    static constexpr int kPidCount = 8192;

    pid_record* find(uint16_t pid) const { return pid < kPidCount ? index_[pid] : nullptr; }
    // Appends a fresh record (the caller fills it); returns the existing one if any.
    pid_record* insert(uint16_t pid);
    void clear();
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // Creation order.
    const pid_record& at(size_t i) const { return *records_[i]; }
    pid_record& at(size_t i) { return *records_[i]; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

  private:
    std::vector<std::unique_ptr<pid_record>> records_;
    std::array<pid_record*, kPidCount> index_{};
};

// PMT PIDs of the last accepted PAT.
class PmtPidList {
  public:
    // The decoder asks without store_lock while a lock loss may clear the
    // list from another thread: the words are atomic so that is no race.
    bool contains(uint16_t pid) const {
        return pid < 8192 && (bits_[pid >> 6].load(std::memory_order_relaxed) >> (pid & 63)) & 1;
    }
    void add(uint16_t pid);
    void clear();
    const std::vector<uint16_t>& pids() const { return order_; }
    size_t size() const { return order_.size(); }

  private:
    std::array<std::atomic<uint64_t>, 128> bits_{};
    std::vector<uint16_t> order_;
};

inline std::string pid_text(uint16_t pid) {
    return std::to_string(pid);
}

}  // namespace zentrio
