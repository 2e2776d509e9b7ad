#include "core/worker_thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

class Throwing final : public zentrio::WorkerThread {
  public:
    explicit Throwing(bool fail) : fail_(fail) { start("zentrio-test"); }
    ~Throwing() override { wait_for(); }

  protected:
    void execute() override {
        if (fail_) throw std::runtime_error("section too long");
    }

  private:
    bool fail_;
};

// A worker that reads its own scheduling when asked.
class Probe final : public zentrio::WorkerThread {
  public:
    struct Seen {
        int policy;
        int nice;
    };
    Probe() { start("zentrio-probe"); }
    ~Probe() override {
        terminate();
        wait_for();
    }
    Seen seen() {
        asked_.store(true);
        while (asked_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {policy_.load(), nice_.load()};
    }

  protected:
    void execute() override {
        while (!terminated()) {
            if (asked_.load()) {
                policy_.store(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK);
                nice_.store(getpriority(PRIO_PROCESS, 0));
                asked_.store(false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    std::atomic<bool> asked_{false};
    std::atomic<int> policy_{-1}, nice_{0};
};

}  // namespace

// TimeCritical is real-time where the process may have it, else as high a
// nice value as it may set; lower priorities are time-shared again.
TEST(WorkerThread, PriorityFallsBackToWhatTheProcessMaySet) {
    const int base = getpriority(PRIO_PROCESS, 0);
    Probe probe;
    probe.set_priority(zentrio::ThreadPriority::TimeCritical);
    Probe::Seen s = probe.seen();
    if (geteuid() == 0) {
        EXPECT_EQ(s.policy, SCHED_RR);
    } else if (s.policy != SCHED_RR) {
        EXPECT_LE(s.nice, base);
    }

    probe.set_priority(zentrio::ThreadPriority::Normal);
    s = probe.seen();
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_LE(s.nice, std::max(0, base));

    probe.set_priority(zentrio::ThreadPriority::Idle);
    s = probe.seen();
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_EQ(s.nice, 19);
}

TEST(WorkerThread, AnExceptionEndsTheThreadNotTheProcess) {
    Throwing failing(true);
    failing.wait_for();
    EXPECT_TRUE(failing.finished());
    EXPECT_EQ(failing.failure(), "section too long");

    Throwing fine(false);
    fine.wait_for();
    EXPECT_TRUE(fine.finished());
    EXPECT_EQ(fine.failure(), "");
}
