#pragma once
// Workers' calls into the Qt main thread. A call from a worker is a
// blocking queued call; on the main thread it runs inline. After shutdown
// no new call starts, so the main thread can then join its workers.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <mutex>

#include "core/main_thread_caller.h"

namespace zentrio {

class QtMainThreadCaller final : public MainThreadCaller {
  public:
    // Construct on the main thread.
    QtMainThreadCaller();
    ~QtMainThreadCaller() override;

    bool call(const std::function<void()>& fn) override;

    // Main thread: refuse further calls. Handles events while a worker's
    // call is in flight, so that call completes instead of deadlocking.
    void shutdown();
    bool is_shut_down() const { return shut_down_.load(); }

    // For timing tools: the object the calls are delivered to, and the name
    // of the worker whose call is being run (read on the main thread).
    const QObject* receiver() const { return receiver_; }
    const char* calling_thread() const { return calling_thread_; }

  private:
    QObject* receiver_;
    // Held by a worker for the whole of its call: shutdown takes it only
    // between calls.
    std::mutex call_mutex_;
    std::atomic<bool> shut_down_{false};
    // Written by the caller under call_mutex_ before its call is posted.
    char calling_thread_[16] = {};
};

// Handles events until done() is true; the waits of Stop and of closing
// the window, so workers' calls into the main thread keep completing.
void pump_messages_until(const std::function<bool()>& done);

}  // namespace zentrio
