#include "analysis/tables/decode_thread.h"

#include <thread>

namespace zentrio {

TDecodeThread::TDecodeThread(TablesContext& ctx, MainThreadCaller& caller, TreeUpdate tree_update,
                             DecodeThreadTimings timings)
    : ctx_(ctx),
      caller_(caller),
      timings_(timings),
      decoder_(ctx, caller, std::move(tree_update), timings.tree_call_period_ms) {
    tables_free(ctx_);
    tables_init(ctx_);
    set_priority(ThreadPriority::Idle);
    start("zentrio-decoder");
}

TDecodeThread::~TDecodeThread() {
    terminate();
    wait_for();
}

void TDecodeThread::sleep_ms(int ms) {
    if (ms <= 0) {  // no pause wanted: just let others run
        std::this_thread::yield();
        return;
    }
    nap(ms);
}

void TDecodeThread::set_drain(bool drain) {
    drain_.store(drain, std::memory_order_relaxed);
    ctx_.state.store.commits.ring();  // an idle wait looks again
}

bool TDecodeThread::caught_up() const {
    const StoreView v = ctx_.state.store.view();
    const int64_t p = decoder_.cursor().progress.load(std::memory_order_acquire);
    // Bytes that make no whole packet (an input cut inside one) are never taken.
    return (p >> 32) == v.generation && v.valid_end - int32_t(uint32_t(p)) < kPacketSize;
}

void TDecodeThread::restart(uint32_t serial) {
    caller_.call([] {});
    sleep_ms(timings_.restart_sleep_ms);
    decoder_.restart(serial);
    restart_ = false;
    reading_.store(true, std::memory_order_release);
}

void TDecodeThread::execute() {
    AnalysisState& s = ctx_.state;
    while (!terminated()) {
        const uint32_t serial = s.values.run_serial.load(std::memory_order_acquire);
        if (!s.values.acquisition_running.load(std::memory_order_relaxed)) {
            restart_ = true;
            reading_.store(false, std::memory_order_release);
            sleep_ms(timings_.stopped_sleep_ms);
            continue;
        }
        if (restart_ || serial != decoder_.serial()) {
            restart(serial);
            continue;
        }
        // Seen before looking, so a commit made after the look ends the wait.
        const uint32_t commits = s.store.commits.seen();
        const TakeResult r =
            decoder_.step(drain_.load(std::memory_order_relaxed) ? kPacketSize : kDecodeAhead);
        if (r.taken) continue;
        // Caught up: what the tree still lacks goes now, not a period later.
        decoder_.flush_tree_updates();
        decoder_.cursor().publish();
        if (!r.resynced) s.store.commits.wait(commits, int64_t(timings_.idle_sleep_ms) * 1000);
    }
    decoder_.flush_tree_updates();
    caller_.call([] {});
}

}  // namespace zentrio
