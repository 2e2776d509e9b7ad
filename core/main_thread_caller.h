#pragma once
// Workers never touch the views themselves: they hand a call to the main
// thread and wait until it has run. The headless form queues calls for the
// command-line program's own loop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zentrio {

class MainThreadCaller {
  public:
    virtual ~MainThreadCaller() = default;
    // Runs fn on the main thread and returns once it has run. Called on the
    // main thread, runs it inline. Returns false when the caller was shut down
    // and fn did not run (a worker being stopped must not wait forever).
    virtual bool call(const std::function<void()>& fn) = 0;
};

// For a program without views: the calls run at once on the calling
// thread (nothing else touches what they touch).
class InlineCaller final : public MainThreadCaller {
  public:
    bool call(const std::function<void()>& fn) override {
        fn();
        return true;
    }
};

class HeadlessMainThreadCaller final : public MainThreadCaller {
  public:
    HeadlessMainThreadCaller() : main_id_(std::this_thread::get_id()) {}
    bool call(const std::function<void()>& fn) override;

    // Main loop side: run what is queued; waits up to timeout_ms for a call
    // when none is queued. Returns how many calls ran.
    int process_pending(int timeout_ms = 0);
    // Refuse further calls and release every waiting worker (one whose call
    // is running is released when it has run: its call refers to its frame).
    void shutdown();
    // Calls queued and not yet run.
    size_t pending() const;
    void set_main_thread() { main_id_ = std::this_thread::get_id(); }

  private:
    struct Pending {
        const std::function<void()>* fn;
        bool taken = false;  // the main loop is running it: it runs to its end
        bool done = false;
    };
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Pending*> queue_;
    std::thread::id main_id_;
    bool shut_down_ = false;
};

}  // namespace zentrio
