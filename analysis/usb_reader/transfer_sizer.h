#pragma once
// How large each bulk transfer is. A transfer completes only when full, so
// its size is the delay before its packets reach the analysis: a size fit
// for 300 Mbit/s keeps a 148 kbit/s multiplex waiting for minutes, and a
// size fit for the slow one costs a fast stream a transfer every few
// microseconds. Automatic sizing starts small, measures the rate over the
// transfers that follow and settles on a size that fills in about 50 ms;
// a fixed number of endpoint packets, when the user chose one, is kept.
#include <cstdint>

namespace zentrio {

class TransferSizer {
  public:
    // Sizes stay whole endpoint packets and fill in about this long: soon
    // enough for the views; with kTransfersInFlight of them out, a reader
    // kept off the CPU loses packets only after about that many fills.
    static constexpr int64_t kTargetFillUs = 50'000;
    // Outside these fills the size is changed. Packets lost while the
    // reader was kept off the CPU make the rate look lower; the wide upper
    // bound keeps that from shrinking the size, and so the margin, further.
    static constexpr int64_t kMinFillUs = 20'000;
    static constexpr int64_t kMaxFillUs = 200'000;
    // Starting sizes: small unless the flush saw a fast stream (about 13
    // Mbit/s or more). Then large enough that the transfers in flight hold
    // about 100 ms even at 300 Mbit/s while the rate is being measured, and
    // still fill in a third of a second at the slowest such stream.
    static constexpr int64_t kSlowStartBytes = 4 * 1024;
    static constexpr int64_t kFastStartBytes = 512 * 1024;
    static constexpr int64_t kMinBytes = 1024;
    // A rate is judged over at least this many transfers and this long.
    static constexpr int kWindowTransfers = 2;
    static constexpr int64_t kWindowUs = 20'000;
    // One step grows the size this much at most: a rate measured over
    // transfers seen late is taken with care.
    static constexpr int64_t kMaxGrowth = 8;
    // Once settled, a change is taken only when two windows in a row ask for
    // it, and a rise doubles the size at most: a stream's rate seldom
    // changes without a restart, a window timed wrongly (packets lost while
    // the reader was kept off the CPU, then caught up) more often.
    static constexpr int64_t kSettledGrowth = 2;

    // fixed_packets > 0: that many endpoint packets, whatever the rate.
    TransferSizer(uint16_t max_packet_size, int fixed_packets);

    bool automatic() const { return fixed_ == 0; }
    // The size reached what the measured rate asks for (always, when fixed).
    bool settled() const { return fixed_ > 0 || !settling_; }
    // The size of the next transfer to submit.
    int64_t size() const { return size_; }
    // A new run, a new channel or a lock regained: the rate is unknown.
    // fast_stream: the flush found data coming faster than it read.
    void restart(bool fast_stream);
    // A full transfer of `bytes` filled in `us` microseconds.
    void filled(int64_t bytes, int64_t us);
    // The rate of the last judged window in bit/s, 0 before the first;
    // measured at a fixed size too.
    double measured_bps() const { return measured_bps_; }

  private:
    int64_t whole_packets(double bytes) const;

    int64_t mps_;
    int64_t fixed_ = 0;  // bytes; 0 when automatic
    int64_t size_ = 0;
    int64_t window_bytes_ = 0;
    int64_t window_us_ = 0;
    int window_count_ = 0;
    double measured_bps_ = 0;
    // From a restart until the size first reaches the target: every window
    // moves it there, not only one outside the band.
    bool settling_ = true;
    bool rise_asked_ = false;
    bool fall_asked_ = false;
};

}  // namespace zentrio
