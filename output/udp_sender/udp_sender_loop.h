#pragma once
// The sender's loop: the store's third consumer. It walks the store in
// blocks of seven packets, paced to the rate the reader receives at, and
// hands each block to the TV feed and to the streaming manager's
// destination (a UDP destination or a recording). The store's lock is held
// only to copy a block out, so the reader never waits for a socket or a
// disk. Pacing runs on a deadline schedule and sleeps between blocks: a
// late wake-up is made good by the next blocks, and a backlog after a stall
// goes out as a burst of at most kMaxBurstUs of the stream; a backlog of
// more than kMaxBacklogUs goes out at once. Blocks leave in small groups,
// one wake-up each: when the sender wakes for a block, the blocks due
// within kGroupUs (at most kGroupBlocks of them) go with it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"
#include "output/udp_sender/block_sink.h"

namespace zentrio {

inline constexpr int32_t kBlockSize = 1316;  // seven packets: one datagram, one file write
inline constexpr uint16_t kTvPort = 12350;
inline constexpr int64_t kSenderIdleSleepUs = 10'000;
// While no rate is known, or until the reader has started a new run's store.
inline constexpr int64_t kSenderPollUs = 1'000;
// A sender that has caught up waits this long at most for the reader's next
// commit: about the time a transfer is sized to fill in. A stop does not end
// the wait early.
inline constexpr int64_t kCaughtUpWaitUs = 50'000;
// Above a busy desktop's wake-up delays: a sender woken late sends what is
// due and keeps the reader's pace; only a longer stall is made up slowly.
inline constexpr int64_t kMaxBurstUs = 20'000;
// More than two of the reader's transfers (about 100 ms each) behind.
inline constexpr int64_t kMaxBacklogUs = 250'000;
// A wake-up per block costs more than the block at a low rate (hundreds a
// second), and each wakes the TV feed's reader too. A group spans about one
// of the reader's transfers at a low rate, so the sender and the feed's
// reader wake about once per transfer; 32 datagrams (42 KB) sent early by
// at most 50 ms are nothing to any receiver, whose buffers hold far more.
inline constexpr int64_t kGroupUs = 50'000;
inline constexpr int kGroupBlocks = 32;

// The streaming manager's destinations; either may be null.
struct SenderDestinations {
    std::shared_ptr<BlockSink> forward;  // local streaming or IP forwarding
    std::shared_ptr<BlockSink> record;   // recording file
};

struct SenderCounters {
    std::atomic<uint64_t> blocks{0};  // blocks taken from the store
    std::atomic<uint64_t> tv_errors{0};
    std::atomic<uint64_t> forward_blocks{0};
    std::atomic<uint64_t> forward_errors{0};
    std::atomic<uint64_t> record_errors{0};
    std::atomic<uint64_t> lapped{0};  // re-anchored after the writer overtook the sender
};

class UdpSenderLoop {
  public:
    using SleepUs = std::function<void(int64_t us)>;
    // Waits for the reader's next commit after the store's commit word read
    // `seen`, at most timeout_us.
    using WaitForStore = std::function<void(uint32_t seen, int64_t timeout_us)>;
    // tv_feed may be null (no TV feed, as in a headless run). `clock` paces
    // (wall time, even when the analysis runs on a file's stream time). By
    // default a sender that has caught up with the reader sleeps on the
    // store's commits; one given its own sleep (a test's clock) polls with it.
    UdpSenderLoop(AnalysisState& state, Clock& clock, std::shared_ptr<BlockSink> tv_feed,
                  SleepUs sleep_us = {}, WaitForStore wait_for_store = {});

    // One pass: at most one block. The blocks of a group leave together,
    // once its last one is taken (or before the sender sleeps).
    void pass();
    // Sends the blocks taken and not yet sent.
    void flush();

    // Main thread. Once it returns, no block goes to the old destinations.
    void set_destinations(SenderDestinations destinations);
    // Bytes the manager's destinations took (without one: the TV feed's)
    // since the last reset.
    uint64_t sent_bytes() const { return sent_bytes_.load(std::memory_order_relaxed); }
    void reset_sent_bytes() { sent_bytes_.store(0, std::memory_order_relaxed); }
    const SenderCounters& counters() const { return counters_; }

    // A file fed as fast as the consumers go: blocks leave as soon as they
    // are stored, without a rate.
    void set_unpaced(bool on) { unpaced_.store(on, std::memory_order_relaxed); }
    // The input has ended: the last, partial block goes too.
    void set_drain(bool on) { drain_.store(on, std::memory_order_relaxed); }
    // True once everything stored has been sent (for a drained file).
    bool caught_up() const { return caught_up_.load(std::memory_order_acquire); }
    const StoreCursor& cursor() const { return cursor_; }

  private:
    // Copies the next block out of the store to the end of the group; its
    // length, 0 when none.
    int32_t take_block();
    // Counts the block just taken; sends the group when it is full or the
    // block is short (a group holds whole blocks only).
    void queue_block(int32_t length);
    void sleep_us(int64_t us);

    AnalysisState& state_;
    Clock& clock_;
    std::shared_ptr<BlockSink> tv_feed_;
    SleepUs sleep_us_;
    WaitForStore wait_for_store_;
    StoreCursor cursor_;
    bool restart_ = true;
    uint32_t serial_ = 0;      // the run this pass belongs to
    double next_due_us_ = 0;   // fractional: the interval is rarely whole microseconds
    double group_end_us_ = 0;  // blocks due before this go with the current group
    // The group being taken: whole blocks, sent in one go.
    uint8_t group_[kGroupBlocks * kBlockSize] = {};
    int32_t group_blocks_ = 0;
    int32_t group_last_size_ = kBlockSize;  // a short last block goes alone
    int64_t backlog_ = 0;                   // bytes stored after the last block taken

    std::mutex destinations_mutex_;  // held while a block goes out
    SenderDestinations destinations_;
    std::atomic<uint64_t> sent_bytes_{0};
    SenderCounters counters_;
    std::atomic<bool> unpaced_{false};
    std::atomic<bool> drain_{false};
    std::atomic<bool> caught_up_{false};
};

}  // namespace zentrio
