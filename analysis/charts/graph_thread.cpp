/*
 * Runs the chart feeder: it waits for programs and tables, then repeatedly asks the main thread to
 * refresh the next chart group.
 */
#include "analysis/charts/graph_thread.h"

#include <mutex>
#include <shared_mutex>

namespace zentrio {

TGraphThread::TGraphThread(AnalysisState& state, MainThreadCaller& caller, ChartTarget& target,
                           TablesPendingFn tables_pending, GraphThreadTiming timing)
    : state_(state),
      caller_(caller),
      target_(target),
      tables_pending_(std::move(tables_pending)),
      timing_(timing) {
    set_priority(ThreadPriority::Idle);
    // The thread starts during construction; the destructor stops it and waits for it to end.
    start("zentrio-charts");
}

TGraphThread::~TGraphThread() {
    terminate();
    wait_for();
}

bool TGraphThread::programs_present() {
    std::shared_lock lock(state_.store_lock);
    return state_.program_list.size() > 0;
}

void TGraphThread::execute() {
    nap(timing_.start_delay_ms);
    int phase = 0;
    while (!terminated() && !programs_present()) nap(timing_.program_poll_ms);
    // The tables of a new multiplex arrive within moments; charting before
    // the PMTs are in would show services without their streams.
    while (!terminated() && tables_pending_ && tables_pending_()) nap(1);

    while (!terminated()) {
        if (suspended_.load()) {
            nap(timing_.idle_ms);
            continue;
        }
        if (state_.values.acquisition_running.load()) {
            const ChartPhase p = next_phase(phase);
            // The phase value is kept, so next_phase moves on 1, 2, 3, 1.
            phase = static_cast<int>(p);
            // When the main thread call fails, the loop ends and refreshing stops for good.
            if (!caller_.call([this, p] { target_.refresh_charts(p); })) break;
            refreshes_.fetch_add(1);
            nap(timing_.period_ms);
        } else {
            // While acquisition is stopped, nothing refreshes and the phase stays where it was.
            nap(timing_.idle_ms);
        }
    }
}

}  // namespace zentrio
