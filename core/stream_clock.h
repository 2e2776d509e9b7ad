#pragma once
// Stream time for a file analysed at full speed: the tick follows the
// position in the stream, at the rate the stream's own PCRs give (one PCR
// PID, interpolated between its PCRs), or at a declared nominal rate while
// no PCR has been seen. Intervals and rates of a file then come out as a
// live receiver would have measured them. Written by the analysing thread
// (on_pcr); read from any thread.
#include <atomic>
#include <cstdint>

#include "core/clock.h"

namespace zentrio {

class StreamClock final : public Clock {
  public:
    // position: bytes analysed so far (the analysis pass's counter).
    StreamClock(const std::atomic<uint64_t>& position, double nominal_bps);

    uint32_t tick_ms() const override { return static_cast<uint32_t>(micros() / 1000); }
    int64_t micros() const override {
        return time_at(int64_t(position_.load(std::memory_order_relaxed)));
    }

    // A PCR seen at byte position `pos` (after the packet that carries it).
    void on_pcr(uint16_t pid, int64_t pcr, int64_t pos, bool discontinuity);

    int64_t time_at(int64_t pos) const;
    double rate_bps() const;
    bool has_pcr_rate() const { return pcr_rate_.load(std::memory_order_relaxed); }
    int clock_pid() const { return clock_pid_; }

  private:
    void set_anchor(int64_t pos, int64_t us, double bytes_per_us, int64_t floor_us);

    const std::atomic<uint64_t>& position_;
    // Seqlock-protected anchor: one writer, readers retry on a torn read.
    std::atomic<uint32_t> seq_{0};
    std::atomic<int64_t> anchor_pos_{0};
    std::atomic<int64_t> anchor_us_{1'000'000};  // tick 0 means "never" to the records
    std::atomic<double> bytes_per_us_;
    // Time never runs backwards: after a PCR pulls it back, it holds here
    // until the stream catches up.
    std::atomic<int64_t> floor_us_{0};
    std::atomic<bool> pcr_rate_{false};

    // Writer-only state.
    int clock_pid_ = -1;
    bool have_prev_ = false;
    int64_t prev_pcr_ = 0;
    int64_t prev_pos_ = 0;
    int64_t prev_us_ = 0;
};

}  // namespace zentrio
