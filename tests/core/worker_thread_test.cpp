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

// Naps for as long as it is asked to, counting the naps that ran out.
class Napper final : public zentrio::WorkerThread {
  public:
    explicit Napper(int ms) : ms_(ms) { start("zentrio-napper"); }
    ~Napper() override {
        terminate();
        wait_for();
    }
    int naps_run_out() const { return run_out_.load(); }

  protected:
    void execute() override {
        while (nap(ms_)) run_out_.fetch_add(1);
    }

  private:
    int ms_;
    std::atomic<int> run_out_{0};
};

}  // namespace

// A worker that naps a long period is still ended at once by terminate(),
// also when terminate() comes before its first nap; a short nap runs out.
TEST(WorkerThread, TerminateEndsANapAtOnce) {
    using Clock = std::chrono::steady_clock;
    constexpr int kHourMs = 3'600'000;
    for (const int settle_ms : {0, 50}) {
        Napper napper(kHourMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        const auto asked = Clock::now();
        napper.terminate();
        napper.wait_for();
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(60)) << settle_ms;
        EXPECT_EQ(napper.naps_run_out(), 0);
    }
    Napper short_naps(1);
    while (short_naps.naps_run_out() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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
