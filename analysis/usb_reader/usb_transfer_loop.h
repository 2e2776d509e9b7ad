#pragma once
// The reader's loop: kTransfersInFlight bulk transfers in flight on their
// own buffers, completing in the order they went out; when one completes it
// is copied into the store and goes out again behind the others, which keep
// receiving, so the reader may be kept off the CPU for as long as they take
// to fill before the receiver's FIFO overflows. Each transfer is as large
// as the stream's rate fills in about 50 ms (TransferSizer). Transfer timing from
// the microsecond counter, and between completions the per-packet analysis
// while the next completion is more than 50 us away. Each packet is
// analysed at the time it arrived within its transfer, timed from when the
// transfer completed rather than when the reader saw it. Once the analysis
// has caught up, the loop sleeps on the transfer rather than spinning: a
// thread that spins is the first to be starved on a busy desktop, and a
// starved reader lets the receiver's FIFO overflow.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"
#include "analysis/usb_reader/bulk_in_endpoint.h"
#include "analysis/usb_reader/completion_clock.h"
#include "analysis/usb_reader/transfer_sizer.h"
#include "analysis/usb_reader/transfer_timeline.h"
#include "core/main_thread_caller.h"

namespace zentrio {

// The flush at each restart takes what the receiver held from before: its
// FIFO holds kilobytes, so small reads with a short timeout empty it, and a
// read that comes back short found nothing more waiting. Bounded in bytes
// (more than any receiver FIFO) and in time, whatever the rate.
inline constexpr int64_t kFlushReadBytes = 16 * 1024;
inline constexpr int kFlushReadTimeoutMs = 10;
inline constexpr int64_t kFlushMaxBytes = 256 * 1024;
inline constexpr int64_t kFlushBudgetUs = 100'000;
inline constexpr int kAbortWaitMs = 2000;
inline constexpr int64_t kAnalysisMarginUs = 50;
// With nothing left to analyse, the reader waits for the transfer in flight
// to complete, this long at most: twice the time a transfer is sized to
// fill in, so a flowing stream ends each wait with a completion and the
// reader wakes once per transfer. Only while nothing arrives does a wait
// (and a STOP that comes during it) run this long.
inline constexpr int kIdleWaitMs = 2 * int(TransferSizer::kTargetFillUs / 1000);

// First offset j where bytes j, j+188, ... j+752 are all 0x47; size when none.
size_t find_aligned_start(const uint8_t* data, size_t size);

class UsbTransferLoop {
  public:
    using SleepMs = std::function<void(int ms)>;
    // packets_per_transfer > 0 fixes the transfer size at that many
    // endpoint packets; 0 sizes transfers by the stream's rate.
    UsbTransferLoop(AnalysisState& state, BulkInEndpoint& endpoint, MainThreadCaller& main,
                    int packets_per_transfer, SleepMs sleep_ms = {});

    // One pass of the loop.
    void pass();

    // The size of the next transfer submitted.
    int64_t transfer_size() const { return sizer_.size(); }
    const TransferSizer& sizer() const { return sizer_; }
    // Synchronous reads and bytes of the last restart's flush.
    int flush_reads() const { return flush_reads_; }
    int64_t flushed_bytes() const { return flushed_bytes_; }
    int32_t short_transfers() const { return short_transfers_; }
    int64_t last_transfer_us() const { return xfer_us_; }
    StoreCursor& cursor() { return cursor_; }
    const TransferTimeline& timeline() const { return timeline_; }

  private:
    void restart();
    // Empties the receiver of what it held; true when every read came back
    // full (the stream runs faster than the reads could empty it).
    bool flush();
    // Sends slot's buffer out for a transfer of the current size.
    void submit(int slot);
    // After an abort: until the slot's cancelled read is given back.
    void await_cancel(int slot);
    // Every slot out again, in turn from pos_, after the reads were cancelled.
    void submit_all();
    static int next_slot(int slot) { return (slot + 1) % kTransfersInFlight; }
    void collect();
    // True when a packet was analysed.
    bool analysis_slot();
    // Appends a received block to the store; where it went, for its timing.
    struct Placed {
        int32_t generation;
        int32_t begin;
        int32_t end;
    };
    Placed store_block(const uint8_t* data, int32_t length);

    AnalysisState& state_;
    BulkInEndpoint& endpoint_;
    SleepMs sleep_ms_;
    TransferSizer sizer_;
    std::vector<uint8_t> buffers_[kTransfersInFlight];
    int64_t asked_[kTransfersInFlight] = {};  // the size each slot's transfer was submitted with
    int pos_ = 0;                             // the slot whose read finishes next
    bool restart_ = true;
    uint32_t serial_ = 0;  // the run serial of the current pass
    bool reads_out_ = false;
    int64_t prev_us_ = 0;
    int64_t xfer_us_ = 0;
    int32_t short_transfers_ = 0;
    StoreCursor cursor_;
    TransferTimeline timeline_;
    CompletionClock completions_;
    // The first transfer of a run is stored from where packets line up.
    bool align_ = false;
    // The last completion was seen with the next transfer done too.
    bool seen_late_ = false;
    int flush_reads_ = 0;
    int64_t flushed_bytes_ = 0;
};

}  // namespace zentrio
