#pragma once
// The table decoder's walk of the store: its own cursor, one packet a step,
// each decoded and, when it belongs to a table the open view shows, its PID
// handed to the tree update. Beside a live reader it runs on the decoding
// thread (TDecodeThread); a file feeder runs it on its own thread between
// blocks, so that where it stands is fixed by the blocks alone.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/store/store_cursor.h"
#include "analysis/tables/tables_context.h"
#include "core/main_thread_caller.h"

namespace zentrio {

// The decoder never reads the freshest ten packets of a store still being written.
inline constexpr int32_t kDecodeAhead = 10 * kPacketSize;

class TableDecoder {
  public:
    // Runs on the main thread with the PID just decoded (or, gathered, with
    // each PID decoded since the last call).
    using TreeUpdate = std::function<void(uint16_t pid)>;

    // tree_call_period_ms: for the Services and PIDs views, at most one tree
    // call per this many ms of the run's clock (0: a call per packet).
    TableDecoder(TablesContext& ctx, MainThreadCaller& caller, TreeUpdate tree_update,
                 uint32_t tree_call_period_ms = 0);

    // Empties the tables and starts at the beginning of the store's current
    // generation, for the run `serial`; updates gathered before are dropped.
    void restart(uint32_t serial);
    // Takes and decodes the next packet that lies `ahead` bytes before the
    // end of what is stored (kPacketSize once a finite input has ended).
    TakeResult step(int32_t ahead);
    // Every packet that step() can take now; then the tree gets what it lacks.
    void decode_available(int32_t ahead);
    // The pending tree updates in one call (the first arrival's order).
    void flush_tree_updates();

    StoreCursor& cursor() { return cursor_; }
    const StoreCursor& cursor() const { return cursor_; }
    // Set on the writer's own thread: the store's bytes cannot change under a take.
    void set_writer_thread(bool on) { writer_thread_ = on; }
    uint32_t serial() const { return serial_; }

    uint64_t failures() const { return failures_.load(std::memory_order_relaxed); }
    uint64_t resyncs() const { return resyncs_.load(std::memory_order_relaxed); }
    uint64_t decoded() const { return decoded_.load(std::memory_order_relaxed); }
    uint16_t last_pid() const { return last_pid_.load(std::memory_order_relaxed); }

  private:
    bool wants_tree_update(uint16_t pid) const;
    // After a packet of `pid` was decoded: its tree update, if its view
    // shows it, at once or gathered until the period is over.
    void notify(uint16_t pid);
    void empty_call() {
        caller_.call([] {});
    }
    // Counters with one writer: no locked read-modify-write per packet.
    static void bump(std::atomic<uint64_t>& n) {
        n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    TablesContext& ctx_;
    MainThreadCaller& caller_;
    TreeUpdate tree_update_;
    uint32_t tree_call_period_ms_;
    bool writer_thread_ = false;
    StoreCursor cursor_;
    uint32_t serial_ = 0;
    std::atomic<uint64_t> failures_{0};
    std::atomic<uint64_t> resyncs_{0};
    std::atomic<uint64_t> decoded_{0};
    std::atomic<uint16_t> last_pid_{0};
    std::vector<uint16_t> pending_pids_;
    std::bitset<8192> pending_;
    uint32_t last_tree_call_ms_ = 0;
};

}  // namespace zentrio
