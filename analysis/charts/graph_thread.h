#pragma once
// The chart feeder: every 250 ms one chart group is refreshed by a call
// into the main thread, in turn bitrate, services, PCR.
#include <atomic>
#include <functional>

#include "analysis/charts/chart_feeder.h"
#include "analysis/store/analysis_state.h"
#include "core/main_thread_caller.h"
#include "core/worker_thread.h"

namespace zentrio {

// The charts, on the main thread.
class ChartTarget {
  public:
    virtual ~ChartTarget() = default;
    virtual void refresh_charts(ChartPhase phase) = 0;
};

struct GraphThreadTiming {
    int start_delay_ms = 2000;
    int program_poll_ms = 100;
    int period_ms = 250;
    int idle_ms = 10;
};

class TGraphThread final : public WorkerThread {
  public:
    // True while the tables are still arriving (PAT and SDT complete and a
    // started PMT not yet complete); the feeder waits for them.
    using TablesPendingFn = std::function<bool()>;

    TGraphThread(AnalysisState& state, MainThreadCaller& caller, ChartTarget& target,
                 TablesPendingFn tables_pending = {}, GraphThreadTiming timing = {});
    ~TGraphThread() override;

    // The "Pause"/"Start" button of the PCR page.
    void suspend() { suspended_.store(true); }
    void resume() { suspended_.store(false); }
    bool suspended() const { return suspended_.load(); }
    int refreshes() const { return refreshes_.load(); }

  protected:
    void execute() override;

  private:
    bool programs_present();

    AnalysisState& state_;
    MainThreadCaller& caller_;
    ChartTarget& target_;
    TablesPendingFn tables_pending_;
    GraphThreadTiming timing_;
    std::atomic<bool> suspended_{false};
    std::atomic<int> refreshes_{0};
};

}  // namespace zentrio
