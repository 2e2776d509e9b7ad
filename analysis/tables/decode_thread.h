#pragma once
// The decoding thread: walks the store with its own cursor, decodes every
// packet, and after each packet of a table the open view shows it calls the
// main thread synchronously so the tree can refresh while it waits. The
// Tables view reads the section just decoded, so it gets a call per packet;
// the Services and PIDs views rebuild from the shared lists whatever the
// PID, so with a call period their PIDs are gathered and handed over in one
// call per period (and whenever the decoder has caught up with the store):
// the window then refreshes at a display's pace whatever the stream's rate.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "analysis/store/store_cursor.h"
#include "analysis/tables/tables_context.h"
#include "core/main_thread_caller.h"
#include "core/wake_word.h"
#include "core/worker_thread.h"

namespace zentrio {

struct DecodeThreadTimings {
    int stopped_sleep_ms = 10;   // per pass while acquisition is not running
    int restart_sleep_ms = 500;  // after a (re)start, before reading
    // When fewer than ten packets are waiting: at most this long, until the
    // reader commits more to the store.
    int idle_sleep_ms = 50;
    // Idle beside a live reader. A file run, which waits for the decoder,
    // leaves it at the process's priority so that other work cannot starve it.
    bool idle_priority = true;
    // Services and PIDs views: at most one tree call per this many ms of
    // the run's clock (0: a call per packet, as for the Tables view).
    uint32_t tree_call_period_ms = 0;
};

class TDecodeThread final : public WorkerThread {
  public:
    // Runs on the main thread with the PID just decoded (or, gathered, with
    // each PID decoded since the last call).
    using TreeUpdate = std::function<void(uint16_t pid)>;

    // Empties the tables (each run starts from nothing) and starts running.
    // After a pause (or a new run serial) the tables are emptied again, and
    // a tree update still queued from before is dropped.
    // The owner keeps serving `caller` until the thread has finished.
    TDecodeThread(TablesContext& ctx, MainThreadCaller& caller, TreeUpdate tree_update,
                  DecodeThreadTimings timings = {});
    ~TDecodeThread() override;

    // A finite input has ended: the last packets (fewer than ten) may be
    // taken too. A live run never sets it, since the reader may still be
    // appending behind them.
    void set_drain(bool drain);
    // The cursor has been placed after a (re)start and reading has begun.
    bool reading() const { return reading_.load(std::memory_order_acquire); }
    const StoreCursor& cursor() const { return cursor_; }
    // Rung once the cursor's progress reaches the mark set with
    // wake_at(): a feeder that waits for the decoder to get ahead sleeps on it.
    WakeWord& progressed() const { return progressed_; }
    void wake_at(int64_t progress) const { wake_at_.store(progress, std::memory_order_seq_cst); }
    // True when no whole packet is left ahead of the cursor.
    bool caught_up() const;

    uint64_t failures() const { return failures_.load(std::memory_order_relaxed); }
    uint64_t resyncs() const { return resyncs_.load(std::memory_order_relaxed); }
    uint64_t decoded() const { return decoded_.load(std::memory_order_relaxed); }
    uint16_t last_pid() const { return last_pid_.load(std::memory_order_relaxed); }

  protected:
    void execute() override;

  private:
    void sleep_ms(int ms) const;
    void restart();
    bool wants_tree_update(uint16_t pid) const;
    // After a packet of `pid` was decoded: its tree update, if its view
    // shows it, at once or gathered until the period is over.
    void notify(uint16_t pid);
    // The pending tree updates in one call (the first arrival's order).
    void flush_tree_updates();
    void ring_if_marked();
    void empty_call() {
        caller_.call([] {});
    }

    TablesContext& ctx_;
    MainThreadCaller& caller_;
    TreeUpdate tree_update_;
    DecodeThreadTimings timings_;
    StoreCursor cursor_;
    bool restart_ = true;
    uint32_t serial_ = 0;  // the run serial this pass started under
    std::atomic<bool> drain_{false};
    mutable WakeWord progressed_;
    mutable std::atomic<int64_t> wake_at_{std::numeric_limits<int64_t>::max()};
    std::atomic<bool> reading_{false};
    std::atomic<uint64_t> failures_{0};
    std::atomic<uint64_t> resyncs_{0};
    std::atomic<uint64_t> decoded_{0};
    std::atomic<uint16_t> last_pid_{0};
    std::vector<uint16_t> pending_pids_;
    std::bitset<8192> pending_;
    uint32_t last_tree_call_ms_ = 0;
};

}  // namespace zentrio
