#include "analysis/tables/decode_thread.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "analysis/tables/decode_packet.h"

namespace zentrio {
namespace {
constexpr int32_t kDecodeAhead = 10 * kPacketSize;  // never read the freshest ten packets
constexpr int kSleepSliceMs = 10;
}  // namespace

TDecodeThread::TDecodeThread(TablesContext& ctx, MainThreadCaller& caller, TreeUpdate tree_update,
                             DecodeThreadTimings timings)
    : ctx_(ctx), caller_(caller), tree_update_(std::move(tree_update)), timings_(timings) {
    tables_free(ctx_);
    tables_init(ctx_);
    set_priority(ThreadPriority::Idle);
    start("zentrio-decoder");
}

TDecodeThread::~TDecodeThread() {
    terminate();
    wait_for();
}

void TDecodeThread::sleep_ms(int ms) const {
    if (ms <= 0) {  // no pause wanted: just let others run
        std::this_thread::yield();
        return;
    }
    // In slices, so that a stop is not kept waiting.
    while (ms > 0 && !terminated()) {
        const int slice = std::min(ms, kSleepSliceMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        ms -= slice;
    }
}

bool TDecodeThread::caught_up() const {
    AnalysisState& s = ctx_.state;
    std::shared_lock lock(s.store_lock);
    const int64_t p = cursor_.progress.load(std::memory_order_acquire);
    return (p >> 32) == s.store.store_generation && int32_t(uint32_t(p)) >= s.store.valid_end;
}

void TDecodeThread::restart() {
    empty_call();
    sleep_ms(timings_.restart_sleep_ms);
    failures_.store(0);
    resyncs_.store(0);
    // Whatever was decoded before the pause belongs to the lost signal:
    // tables of the same version must be taken again.
    tables_free(ctx_);
    tables_init(ctx_);
    int32_t generation;
    {
        AnalysisState& s = ctx_.state;
        std::shared_lock lock(s.store_lock);
        generation = s.store.store_generation;
    }
    cursor_.place(generation, 0);
    restart_ = false;
    reading_.store(true, std::memory_order_release);
}

bool TDecodeThread::wants_tree_update(uint16_t pid) const {
    switch (TreeViewMode(ctx_.tree_view_mode.load(std::memory_order_relaxed))) {
        case TreeViewMode::Tables:
            return pid < 32 || ctx_.state.pmt_pid_list.contains(pid) ||
                   ctx_.private_pid_list.contains(pid);
        case TreeViewMode::Services:
            return pid < 32;
        case TreeViewMode::Pids:
            return true;  // the PIDs view limits its own refresh rate
    }
    return false;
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
        if (restart_ || serial != serial_) {
            serial_ = serial;
            restart();
            continue;
        }
        const int32_t ahead = drain_.load(std::memory_order_relaxed) ? kPacketSize : kDecodeAhead;
        const TakeResult r = take_packet(s.store, s.store_lock, cursor_, ahead, &s.log_list);
        if (r.resynced) {
            resyncs_.fetch_add(1, std::memory_order_relaxed);
            s.log_list.add("no_sync - decode;" + std::to_string(r.resync_pos));
        }
        const bool straddled = r.taken && cursor_.straddled;
        if (r.resynced || straddled) empty_call();  // store_lock is not held here
        if (!r.taken) {
            cursor_.publish();
            if (!r.resynced) sleep_ms(timings_.idle_sleep_ms);
            continue;
        }

        uint16_t pid = 0;
        const int code = decode_packet(ctx_, cursor_.packet, kPacketSize, pid);
        cursor_.advance();
        decoded_.fetch_add(1, std::memory_order_relaxed);
        if (code == kDecodeOk) {
            last_pid_.store(pid, std::memory_order_relaxed);
            if (tree_update_ && wants_tree_update(pid)) {
                // The run may have paused while this call waited its turn.
                caller_.call([this, pid, serial = serial_, &s] {
                    if (s.values.run_serial.load(std::memory_order_relaxed) == serial)
                        tree_update_(pid);
                });
            }
        } else if (code != kDecodeScrambled && code != kDecodeNoPayload) {
            failures_.fetch_add(1, std::memory_order_relaxed);
            empty_call();
        }
    }
    empty_call();
}

}  // namespace zentrio
