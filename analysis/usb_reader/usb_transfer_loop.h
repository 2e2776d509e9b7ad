#pragma once
// The reader's loop: two bulk transfers in flight on two buffers; when one
// completes it is copied into the store and goes out again while the other
// keeps receiving, so the reader may be kept off the CPU for a whole
// transfer before the receiver's FIFO overflows. Transfer timing from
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
#include "analysis/usb_reader/transfer_timeline.h"
#include "core/main_thread_caller.h"

namespace zentrio {

inline constexpr int kFlushReads = 5;
inline constexpr int kSyncReadTimeoutMs = 2000;
inline constexpr int kAbortWaitMs = 2000;
inline constexpr int64_t kAnalysisMarginUs = 50;
// With nothing left to analyse, the reader waits this long at most for the
// transfer in flight instead of polling it in a tight loop.
inline constexpr int kIdleWaitMs = 10;

// First offset j where bytes j, j+188, ... j+752 are all 0x47; size when none.
size_t find_aligned_start(const uint8_t* data, size_t size);

class UsbTransferLoop {
  public:
    using SleepMs = std::function<void(int ms)>;
    UsbTransferLoop(AnalysisState& state, BulkInEndpoint& endpoint, MainThreadCaller& main,
                    int packets_per_transfer, SleepMs sleep_ms = {});

    // One pass of the loop.
    void pass();

    int64_t transfer_size() const { return size_; }
    int32_t short_transfers() const { return short_transfers_; }
    int64_t last_transfer_us() const { return xfer_us_; }
    StoreCursor& cursor() { return cursor_; }
    const TransferTimeline& timeline() const { return timeline_; }

  private:
    void restart();
    // After an abort: until the slot's cancelled read is given back.
    void await_cancel(int slot);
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
    void time_flush_block();

    AnalysisState& state_;
    BulkInEndpoint& endpoint_;
    SleepMs sleep_ms_;
    int64_t size_;
    std::vector<uint8_t> buffers_[2];
    int pos_ = 0;  // the slot whose read finishes next
    bool restart_ = true;
    uint32_t serial_ = 0;  // the run serial of the current pass
    bool reads_out_ = false;
    int64_t prev_us_ = 0;
    int64_t xfer_us_ = 0;
    int32_t short_transfers_ = 0;
    StoreCursor cursor_;
    TransferTimeline timeline_;
    CompletionClock completions_;
    // The block kept from the restart's flush, timed once a transfer has
    // given the rate it arrived at.
    std::optional<Placed> flush_block_;
    int64_t flush_end_us_ = 0;
};

}  // namespace zentrio
