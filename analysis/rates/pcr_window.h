#pragma once
// The rates one PCR PID's own clock gives over its last few seconds: the
// bytes and the PCR ticks of the intervals between its PCRs, summed in
// buckets of half a second so the oldest drop out as new ones come.
#include <array>
#include <cstdint>

namespace zentrio {

inline constexpr int64_t kPcrHz = 27'000'000;

// A rate as the ratio it was measured as, so that what is derived from it
// is exact; products are taken in 128 bits and cannot wrap.
struct PcrRate {
    int64_t bytes = 0;
    int64_t ticks = 0;  // 27 MHz

    bool known() const { return bytes > 0 && ticks > 0; }
    // bytes × 8 × 27,000,000 / ticks, truncated; 0 when unknown.
    int64_t bits_per_second() const;
    // Milliseconds `n` bytes take at this rate, truncated.
    int64_t ms_for(int64_t n) const;
    // Nanoseconds by which `n` bytes at this rate outlast `step` ticks of
    // the PCR clock (negative: the PCR came late by the byte count), truncated.
    int64_t ns_beyond(int64_t n, int64_t step) const;
};

// Two rates over the same intervals: the transport rate (every interval:
// what the bytes as received average, with any packets a capture left out)
// and the clock rate (only the intervals the caller trusts, those that
// agree with it: the rate the PCRs were stamped at, against which one PCR's
// accuracy is judged, unbiased by a late PCR or a lost packet before it).
class PcrRateWindow {
  public:
    static constexpr int kBuckets = 8;
    static constexpr int64_t kBucketTicks = kPcrHz / 2;

    // Forgets every interval (a new segment of the PID's clock begins).
    void restart();
    // One interval: `bytes` arrived while the PCR moved on by `ticks` (> 0).
    void add(int64_t bytes, int64_t ticks, bool trusted);
    // The clock rate starts again from `interval` (the one it had no
    // longer fits the stream); the transport rate is kept.
    void retrust(const PcrRate& interval);

    bool empty() const { return all_.ticks == 0; }
    const PcrRate& rate() const { return all_; }
    const PcrRate& clock_rate() const { return trusted_; }
    // PCR time the clock rate covers, in 27 MHz ticks.
    int64_t clock_span() const { return trusted_.ticks; }

  private:
    struct Bucket {
        PcrRate all;
        PcrRate trusted;
    };
    std::array<Bucket, kBuckets> buckets_{};
    int newest_ = 0;
    int used_ = 0;
    PcrRate all_;
    PcrRate trusted_;
};

// The signed step between two 42-bit PCR values (33-bit base × 300 plus
// extension): the wrap of the base every 26.5 hours is a small step
// forwards, not a leap back.
int64_t pcr_step(int64_t from, int64_t to);

}  // namespace zentrio
