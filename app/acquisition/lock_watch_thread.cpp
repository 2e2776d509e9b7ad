/*
 * Polls the front end's lock on its own idle-priority thread, started by the constructor, and
 * hands each reading to the main thread, napping period_ms between reads.
 */
#include "app/acquisition/lock_watch_thread.h"

namespace zentrio {

LockWatchThread::LockWatchThread(std::function<bool()> read_lock, std::function<void(bool)> report,
                                 MainThreadCaller& caller, int period_ms)
    : read_lock_(std::move(read_lock)),
      report_(std::move(report)),
      caller_(caller),
      period_ms_(period_ms) {
    set_priority(ThreadPriority::Idle);
    start("zentrio-lock");
}

LockWatchThread::~LockWatchThread() {
    terminate();
    wait_for();
}

void LockWatchThread::execute() {
    while (!terminated()) {
        const bool locked = read_lock_();
        // A refused main-thread call ends the loop, just as termination does.
        if (!caller_.call([this, locked] { report_(locked); })) break;
        nap(period_ms_);
    }
}

}  // namespace zentrio
