/*
 * Holds the four indicator lists as rows, resets or refreshes them on the main thread, and runs
 * the worker that paces the refreshes. The worker asks the main thread, once per period, to
 * refresh list (tick mod 4); refresh does nothing until the worker sets etr_display_enabled after
 * kHoldOffTicks ticks of running acquisition. Each change is reported through `changed`, with -1
 * after a reset.
 */
#include "analysis/etr/etr_monitor.h"

#include "analysis/store/analysis_state.h"
#include "core/main_thread_caller.h"

namespace zentrio {

EtrListModel::EtrListModel() {
    for (int l = 0; l < kLists; ++l) {
        const EtrList& def = kEtrLists[size_t(l)];
        auto& rows = lists_[size_t(l)];
        // Row 0 is the header; row i below it shows indicator def.first + i - 1.
        rows.push_back({def.header});
        for (size_t i = 0; i < def.rows; ++i)
            rows.push_back({etr_row_text(static_cast<Etr>(static_cast<size_t>(def.first) + i))});
    }
}

void EtrListModel::reset_etr_lists(bool active, EtrCounters& counters) {
    counters.reset();
    active_ = active;
    for (auto& rows : lists_) {
        for (auto& r : rows) {
            r.image = active ? kEtrImageOk : kEtrImageInactive;
            r.count = 0;
        }
    }
    if (changed) changed(-1);
}

int EtrListModel::refresh(uint32_t tick, const EtrCounters& counters) {
    if (!etr_display_enabled.load()) return -1;
    const int l = int(tick % kLists);
    const EtrList& def = kEtrLists[size_t(l)];
    auto& rows = lists_[size_t(l)];
    int64_t sum = 0;
    // Walks down from row def.rows to row 1, leaving row 0 for the sum of the others.
    for (size_t i = def.rows; i >= 1; --i) {
        const int64_t c = counters.get(static_cast<Etr>(static_cast<size_t>(def.first) + i - 1));
        rows[i].count = c;
        rows[i].image = c != 0 ? kEtrImageError : kEtrImageOk;
        sum += c;
    }
    rows[0].count = sum;
    rows[0].image = sum != 0 ? kEtrImageError : kEtrImageOk;
    if (changed) changed(l);
    return l;
}

TEtrThread::TEtrThread(EtrListModel& model, const EtrCounters& counters,
                       const MeasuredValues& values, MainThreadCaller& caller, int period_ms)
    : model_(model), counters_(counters), values_(values), caller_(caller), period_ms_(period_ms) {
    set_priority(ThreadPriority::Idle);
    start("zentrio-etr");
}

TEtrThread::~TEtrThread() {
    terminate();
    wait_for();
}

void TEtrThread::execute() {
    uint32_t tick = 0;
    uint32_t serial = values_.run_serial.load();
    while (!terminated()) {
        if (!values_.acquisition_running.load()) {
            tick = 0;
            nap(10);
            continue;
        }
        // A pause restarts the hold-off even when it was too short to be seen.
        if (const uint32_t now = values_.run_serial.load(); now != serial) {
            serial = now;
            tick = 0;
        }
        const uint32_t n = tick;
        // A false return from the caller ends the worker's loop; n is copied so the queued refresh
        // keeps this tick even as tick moves on.
        if (!caller_.call([this, n] { model_.refresh(n, counters_); })) break;
        ++tick;
        nap(period_ms_);
        if (tick >= uint32_t(EtrListModel::kHoldOffTicks)) model_.etr_display_enabled = true;
    }
}

}  // namespace zentrio
