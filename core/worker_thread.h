#pragma once
// Base of every worker: created running, polls terminated() in its loop,
// sets finished() when execute() returns so Stop can wait for it.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zentrio {

enum class ThreadPriority { Idle, Lowest, Normal, Higher, Highest, TimeCritical };

// Sets thread `tid`'s scheduling for `p`: a nice value from 19 (Idle) to
// -20; TimeCritical asks for real-time round robin first. What the process
// is not permitted falls back, without error, to the nearest it may set
// (a lower real-time priority, the nice limit, or no change).
void apply_thread_priority(int tid, ThreadPriority p);

class WorkerThread {
  public:
    WorkerThread() = default;
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts execute() on a new thread (derived constructors call it last).
    // The name (at most 15 characters) shows in top, ps and debuggers.
    void start(const char* name = nullptr);
    // Also ends a nap() in progress.
    void terminate();
    bool terminated() const { return terminated_.load(std::memory_order_relaxed); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Once finished(): what an exception that ended execute() said, empty
    // when it returned normally. The thread ends instead of the process.
    const std::string& failure() const { return failure_; }
    // Joins; call after terminate().
    void wait_for();
    // Best effort (apply_thread_priority); failure is ignored.
    void set_priority(ThreadPriority p);
    ThreadPriority priority() const { return priority_.load(); }

  protected:
    virtual void execute() = 0;
    // Sleeps ms, or less when terminate() comes first; false once
    // terminated. One wake-up however long the nap: a loop that slept in
    // short slices so as not to hold up a stop woke hundreds of times a
    // second for nothing.
    bool nap(int ms);

  private:
    void run();
    std::thread thread_;
    const char* name_ = nullptr;
    std::atomic<bool> terminated_{false};
    std::mutex nap_mutex_;
    std::condition_variable nap_end_;
    std::atomic<bool> finished_{false};
    std::string failure_;  // written before finished_ is set
    std::atomic<int> native_tid_{0};
    // Set by the owner, read by the thread as it starts.
    std::atomic<ThreadPriority> priority_{ThreadPriority::Normal};
};

}  // namespace zentrio
