#include "analysis/tables/decode_thread.h"

#include <chrono>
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
    if (timings_.idle_priority) set_priority(ThreadPriority::Idle);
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

void TDecodeThread::set_drain(bool drain) {
    drain_.store(drain, std::memory_order_relaxed);
    ctx_.state.store.commits.ring();  // an idle wait looks again
}

void TDecodeThread::ring_if_marked() {
    const int64_t mark = wake_at_.load(std::memory_order_relaxed);
    if (cursor_.progress.load(std::memory_order_relaxed) < mark) return;
    wake_at_.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
    progressed_.ring();
}

bool TDecodeThread::caught_up() const {
    const StoreView v = ctx_.state.store.view();
    const int64_t p = cursor_.progress.load(std::memory_order_acquire);
    // Bytes that make no whole packet (an input cut inside one) are never taken.
    return (p >> 32) == v.generation && v.valid_end - int32_t(uint32_t(p)) < kPacketSize;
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
    // Updates gathered before the pause belong to the lost signal.
    pending_pids_.clear();
    pending_.reset();
    cursor_.place(ctx_.state.store.view().generation, 0);
    restart_ = false;
    reading_.store(true, std::memory_order_release);
}

void TDecodeThread::notify(uint16_t pid) {
    last_pid_.store(pid, std::memory_order_relaxed);
    if (!tree_update_ || !wants_tree_update(pid)) return;
    if (!pending_.test(pid)) {
        pending_.set(pid);
        pending_pids_.push_back(pid);
    }
    // The Tables view shows the section just decoded: a call per packet.
    // The others would get a call per table packet (every packet in the
    // PIDs view) for a refresh that reads the shared lists anyway.
    const bool gathered =
        timings_.tree_call_period_ms > 0 &&
        TreeViewMode(ctx_.tree_view_mode.load(std::memory_order_relaxed)) != TreeViewMode::Tables;
    if (!gathered ||
        ctx_.state.clock->tick_ms() - last_tree_call_ms_ >= timings_.tree_call_period_ms)
        flush_tree_updates();
}

void TDecodeThread::flush_tree_updates() {
    last_tree_call_ms_ = ctx_.state.clock->tick_ms();
    if (pending_pids_.empty()) return;
    std::vector<uint16_t> pids;
    pids.swap(pending_pids_);
    pending_.reset();
    // The run may have paused while this call waited its turn.
    const AnalysisState& s = ctx_.state;
    caller_.call([this, &pids, serial = serial_, &s] {
        for (const uint16_t pid : pids)
            if (s.values.run_serial.load(std::memory_order_relaxed) == serial) tree_update_(pid);
    });
}

bool TDecodeThread::wants_tree_update(uint16_t pid) const {
    switch (TreeViewMode(ctx_.tree_view_mode.load(std::memory_order_relaxed))) {
        case TreeViewMode::Tables:
            return pid < 32 || is_pmt_pid_as_writer(ctx_.state, pid) ||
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
        // Seen before looking, so a commit made after the look ends the wait.
        const uint32_t commits = s.store.commits.seen();
        const int32_t ahead = drain_.load(std::memory_order_relaxed) ? kPacketSize : kDecodeAhead;
        // The store takes no lock: the writer never waits for this thread.
        const TakeResult r = take_packet(s.store, cursor_, ahead, &s.log_list);
        if (r.resynced) {
            resyncs_.fetch_add(1, std::memory_order_relaxed);
            s.log_list.add("no_sync - decode;" + std::to_string(r.resync_pos));
        }
        const bool straddled = r.taken && cursor_.straddled;
        if (r.resynced || straddled) empty_call();
        if (!r.taken) {
            // Caught up: what the tree still lacks goes now, not a period later.
            flush_tree_updates();
            cursor_.publish();
            // Before a wait: a mark set just as the cursor passed it was
            // maybe not seen below; the fence makes sure it is seen here.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            ring_if_marked();
            if (!r.resynced) s.store.commits.wait(commits, int64_t(timings_.idle_sleep_ms) * 1000);
            continue;
        }

        uint16_t pid = 0;
        const int code = decode_packet(ctx_, cursor_.packet, kPacketSize, pid);
        // A file's first PAT: what came before it for the PIDs it names, decoded
        // before the cursor passes the PAT.
        std::vector<uint16_t> replayed;
        if (code == kDecodeOk && pid == 0) replayed = decode_held_packets(ctx_);
        const bool failed =
            code != kDecodeOk && code != kDecodeScrambled && code != kDecodeNoPayload;
        // Counted before the cursor moves on: who sees it past the packet sees the counts.
        decoded_.fetch_add(1, std::memory_order_relaxed);
        if (failed) failures_.fetch_add(1, std::memory_order_relaxed);
        cursor_.advance();
        ring_if_marked();
        if (code == kDecodeOk) {
            notify(pid);
            for (const uint16_t held_pid : replayed) notify(held_pid);
        } else if (failed) {
            empty_call();
        }
    }
    progressed_.ring();
    flush_tree_updates();
    empty_call();
}

}  // namespace zentrio
