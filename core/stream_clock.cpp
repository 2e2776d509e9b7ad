#include "core/stream_clock.h"

#include <algorithm>
#include <cmath>

namespace zentrio {
namespace {
// Farther than this from the bytes' time, a PCR step is a leap. Generous:
// a capture of one service cut from a multiplex has intervals whose bytes
// vary by tens of percent around the mean rate.
constexpr double kLeapUs = 100'000;
}  // namespace

StreamClock::StreamClock(const std::atomic<uint64_t>& position, double nominal_bps)
    : position_(position), bytes_per_us_(std::max(nominal_bps, 1.0) / 8e6) {}

int64_t StreamClock::time_at(int64_t pos) const {
    for (;;) {
        const uint32_t s0 = seq_.load(std::memory_order_acquire);
        if (s0 & 1) continue;
        const int64_t ap = anchor_pos_.load(std::memory_order_relaxed);
        const int64_t au = anchor_us_.load(std::memory_order_relaxed);
        const double r = bytes_per_us_.load(std::memory_order_relaxed);
        const int64_t floor = floor_us_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq_.load(std::memory_order_relaxed) != s0) continue;
        return std::max(floor, au + int64_t(double(pos - ap) / r));
    }
}

double StreamClock::rate_bps() const {
    return bytes_per_us_.load(std::memory_order_relaxed) * 8e6;
}

void StreamClock::set_anchor(int64_t pos, int64_t us, double bytes_per_us, int64_t floor_us) {
    seq_.fetch_add(1, std::memory_order_acq_rel);
    floor_us_.store(floor_us, std::memory_order_relaxed);
    anchor_pos_.store(pos, std::memory_order_relaxed);
    anchor_us_.store(us, std::memory_order_relaxed);
    bytes_per_us_.store(bytes_per_us, std::memory_order_relaxed);
    seq_.fetch_add(1, std::memory_order_release);
}

void StreamClock::on_pcr(uint16_t pid, int64_t pcr, int64_t pos, bool discontinuity) {
    if (clock_pid_ < 0) clock_pid_ = pid;
    if (pid != clock_pid_) return;
    const int64_t now_us = time_at(pos);
    double rate = bytes_per_us_.load(std::memory_order_relaxed);
    int64_t at_us = now_us;
    const int64_t step = pcr - prev_pcr_;
    // A step over one second, backwards or flagged is a new time base, not a
    // rate; so is a leap (a splice), a step far from what the bytes since
    // the last PCR take at the rate already known.
    if (have_prev_ && !discontinuity && step > 0 && step <= 27'000'000 && pos > prev_pos_) {
        const double step_us = double(step) / 27.0;
        const double bytes_us = double(pos - prev_pos_) / rate;
        const bool leap =
            pcr_rate_.load(std::memory_order_relaxed) && std::abs(step_us - bytes_us) > kLeapUs;
        if (!leap) {
            rate = double(pos - prev_pos_) / step_us;
            at_us = prev_us_ + int64_t(step_us);
            pcr_rate_.store(true, std::memory_order_relaxed);
        }
    }
    set_anchor(pos, at_us, rate, now_us);
    have_prev_ = true;
    prev_pcr_ = pcr;
    prev_pos_ = pos;
    prev_us_ = at_us;
}

}  // namespace zentrio
