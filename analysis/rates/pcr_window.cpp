/*
 * Computes rates from byte/tick ratios in 128-bit arithmetic, keeps PcrRateWindow's bucketed sums,
 * and gives the wrapped step between two PCRs. add fills the newest bucket until it holds half a
 * second of ticks, then moves to the next, taking the reused oldest out of the running totals once
 * all eight are in use; retrust replaces only the trusted sums.
 */
#include "analysis/rates/pcr_window.h"

#include <cstddef>
#include <limits>

namespace zentrio {
namespace {

// A full PCR cycle: the 33-bit base times 300, as the extension runs 0 to 299.
constexpr int64_t kPcrCycle = (int64_t(1) << 33) * 300;

// GCC and Clang have 128-bit integers on every 64-bit target.
__extension__ typedef __int128 Wide;

// Symmetric, so that the result always has an absolute value.
int64_t saturate(Wide v) {
    constexpr auto hi = std::numeric_limits<int64_t>::max();
    return v < -hi ? -hi : v > hi ? hi : int64_t(v);
}

}  // namespace

int64_t PcrRate::bits_per_second() const {
    if (!known()) return 0;
    return saturate(Wide(bytes) * 8 * kPcrHz / ticks);
}

int64_t PcrRate::ms_for(int64_t n) const {
    if (!known()) return 0;
    return saturate(Wide(n) * ticks * 1000 / (Wide(bytes) * kPcrHz));
}

int64_t PcrRate::ns_beyond(int64_t n, int64_t step) const {
    if (!known()) return 0;
    // (n·ticks − step·bytes)/bytes is the excess in 27 MHz ticks; ×1000/27 turns it into ns, so 27
    // extra ticks give 1000 ns.
    return saturate((Wide(n) * ticks - Wide(step) * bytes) * 1000 / (Wide(bytes) * 27));
}

void PcrRateWindow::restart() {
    buckets_ = {};
    newest_ = 0;
    used_ = 0;
    all_ = {};
    trusted_ = {};
}

void PcrRateWindow::add(int64_t bytes, int64_t ticks, bool trusted) {
    if (ticks <= 0 || bytes < 0) return;
    if (used_ == 0) {
        used_ = 1;
    } else if (buckets_[std::size_t(newest_)].all.ticks >= kBucketTicks) {
        newest_ = (newest_ + 1) % kBuckets;
        Bucket& reused = buckets_[std::size_t(newest_)];
        if (used_ == kBuckets) {
            // The oldest bucket leaves the window.
            all_.bytes -= reused.all.bytes;
            all_.ticks -= reused.all.ticks;
            trusted_.bytes -= reused.trusted.bytes;
            trusted_.ticks -= reused.trusted.ticks;
        } else {
            ++used_;
        }
        reused = {};
    }
    Bucket& b = buckets_[std::size_t(newest_)];
    b.all.bytes += bytes;
    b.all.ticks += ticks;
    all_.bytes += bytes;
    all_.ticks += ticks;
    if (trusted) {
        b.trusted.bytes += bytes;
        b.trusted.ticks += ticks;
        trusted_.bytes += bytes;
        trusted_.ticks += ticks;
    }
}

void PcrRateWindow::retrust(const PcrRate& interval) {
    for (Bucket& b : buckets_) b.trusted = {};
    trusted_ = interval;
    buckets_[std::size_t(newest_)].trusted = interval;
}

int64_t pcr_step(int64_t from, int64_t to) {
    int64_t d = (to - from) % kPcrCycle;
    // Folds the step into [−cycle/2, cycle/2), so a from near the end of the cycle and a small to
    // give a small positive step.
    if (d >= kPcrCycle / 2) d -= kPcrCycle;
    if (d < -kPcrCycle / 2) d += kPcrCycle;
    return d;
}

}  // namespace zentrio
