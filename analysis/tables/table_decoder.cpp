#include "analysis/tables/table_decoder.h"

#include <string>

#include "analysis/tables/decode_packet.h"

namespace zentrio {

TableDecoder::TableDecoder(TablesContext& ctx, MainThreadCaller& caller, TreeUpdate tree_update,
                           uint32_t tree_call_period_ms)
    : ctx_(ctx),
      caller_(caller),
      tree_update_(std::move(tree_update)),
      tree_call_period_ms_(tree_call_period_ms) {}

void TableDecoder::restart(uint32_t serial) {
    serial_ = serial;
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
}

TakeResult TableDecoder::step(int32_t ahead) {
    AnalysisState& s = ctx_.state;
    // The store takes no lock: the writer never waits for this thread.
    const TakeResult r = writer_thread_
                             ? take_packet_as_writer(s.store, cursor_, ahead, &s.log_list)
                             : take_packet(s.store, cursor_, ahead, &s.log_list);
    if (r.resynced) {
        bump(resyncs_);
        s.log_list.add("no_sync - decode;" + std::to_string(r.resync_pos));
    }
    const bool straddled = r.taken && cursor_.straddled;
    if (r.resynced || straddled) empty_call();
    if (!r.taken) return r;

    uint16_t pid = 0;
    const int code = decode_packet(ctx_, cursor_.bytes(), kPacketSize, pid);
    // A file's first PAT: what came before it for the PIDs it names, decoded
    // before the cursor passes the PAT.
    std::vector<uint16_t> replayed;
    if (code == kDecodeOk && pid == 0) replayed = decode_held_packets(ctx_);
    const bool failed = code != kDecodeOk && code != kDecodeScrambled && code != kDecodeNoPayload;
    // Counted before the cursor moves on: who sees it past the packet sees the counts.
    bump(decoded_);
    if (failed) bump(failures_);
    cursor_.advance();
    if (code == kDecodeOk) {
        notify(pid);
        for (const uint16_t held_pid : replayed) notify(held_pid);
    } else if (failed) {
        empty_call();
    }
    return r;
}

void TableDecoder::decode_available(int32_t ahead) {
    for (;;) {
        const TakeResult r = step(ahead);
        // A resync moved the cursor on without a packet: look again.
        if (!r.taken && !r.resynced) break;
    }
    flush_tree_updates();
    cursor_.publish();
}

void TableDecoder::notify(uint16_t pid) {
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
        tree_call_period_ms_ > 0 &&
        TreeViewMode(ctx_.tree_view_mode.load(std::memory_order_relaxed)) != TreeViewMode::Tables;
    if (!gathered || ctx_.state.clock->tick_ms() - last_tree_call_ms_ >= tree_call_period_ms_)
        flush_tree_updates();
}

void TableDecoder::flush_tree_updates() {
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

bool TableDecoder::wants_tree_update(uint16_t pid) const {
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

}  // namespace zentrio
