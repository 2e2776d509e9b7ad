#pragma once
// The decoding thread beside a live reader: runs the table decoder over the
// store as the reader fills it, and after each packet of a table the open
// view shows it calls the main thread synchronously so the tree can
// refresh while it waits. The Tables view reads the section just decoded,
// so it gets a call per packet; the Services and PIDs views rebuild from
// the shared lists whatever the PID, so with a call period their PIDs are
// gathered and handed over in one call per period (and whenever the
// decoder has caught up with the store): the window then refreshes at a
// display's pace whatever the stream's rate.
#include <cstdint>

#include "analysis/tables/table_decoder.h"
#include "core/worker_thread.h"

namespace zentrio {

struct DecodeThreadTimings {
    int stopped_sleep_ms = 10;   // per pass while acquisition is not running
    int restart_sleep_ms = 500;  // after a (re)start, before reading
    // When fewer than ten packets are waiting: at most this long, until the
    // reader commits more to the store.
    int idle_sleep_ms = 50;
    // Services and PIDs views: at most one tree call per this many ms of
    // the run's clock (0: a call per packet, as for the Tables view).
    uint32_t tree_call_period_ms = 0;
};

class TDecodeThread final : public WorkerThread {
  public:
    using TreeUpdate = TableDecoder::TreeUpdate;

    // Empties the tables (each run starts from nothing) and starts running
    // at idle priority. After a pause (or a new run serial) the tables are
    // emptied again, and a tree update still queued from before is dropped.
    // The owner keeps serving `caller` until the thread has finished.
    TDecodeThread(TablesContext& ctx, MainThreadCaller& caller, TreeUpdate tree_update,
                  DecodeThreadTimings timings = {});
    ~TDecodeThread() override;

    // A finite input has ended: the last packets (fewer than ten) may be
    // taken too. A live run never sets it, since the reader may still be
    // appending behind them.
    void set_drain(bool drain);
    // True when no whole packet is left ahead of the cursor.
    bool caught_up() const;
    // The cursor has been placed after a (re)start and reading has begun.
    bool reading() const { return reading_.load(std::memory_order_acquire); }
    const StoreCursor& cursor() const { return decoder_.cursor(); }

    uint64_t failures() const { return decoder_.failures(); }
    uint64_t resyncs() const { return decoder_.resyncs(); }
    uint64_t decoded() const { return decoder_.decoded(); }
    uint16_t last_pid() const { return decoder_.last_pid(); }

  protected:
    void execute() override;

  private:
    void sleep_ms(int ms);
    void restart(uint32_t serial);

    TablesContext& ctx_;
    MainThreadCaller& caller_;
    DecodeThreadTimings timings_;
    TableDecoder decoder_;
    bool restart_ = true;
    std::atomic<bool> drain_{false};
    std::atomic<bool> reading_{false};
};

}  // namespace zentrio
