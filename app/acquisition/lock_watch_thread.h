#pragma once
// A run's watch on the front end while no RF status poller runs: reads the
// lock every period and reports it to the run cycle, which pauses the run
// after a lock loss and resumes it once lock holds again.
#include <functional>

#include "core/main_thread_caller.h"
#include "core/worker_thread.h"

namespace zentrio {

class LockWatchThread final : public WorkerThread {
  public:
    // read_lock runs on this thread; report runs on the main thread.
    LockWatchThread(std::function<bool()> read_lock, std::function<void(bool)> report,
                    MainThreadCaller& caller, int period_ms = 50);
    ~LockWatchThread() override;

  protected:
    void execute() override;

  private:
    std::function<bool()> read_lock_;
    std::function<void(bool)> report_;
    MainThreadCaller& caller_;
    int period_ms_;
};

}  // namespace zentrio
