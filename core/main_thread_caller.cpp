/*
 * Lets worker threads run a function on the main thread. call queues a pointer to a Pending record
 * in its own frame and sleeps. process_pending, on the main loop, runs the record, marks it done
 * and wakes the worker. shutdown wakes the waiters, and those whose call was not yet taken remove
 * it and return false.
 */
#include "core/main_thread_caller.h"

#include <chrono>

namespace zentrio {

bool HeadlessMainThreadCaller::call(const std::function<void()>& fn) {
    if (std::this_thread::get_id() == main_id_) {
        fn();
        return true;
    }
    // p lives in this frame, so call must not return while the queue or the main loop can still
    // reach it.
    Pending p{&fn};
    std::unique_lock lock(mutex_);
    if (shut_down_) return false;
    queue_.push_back(&p);
    queued_.notify_one();
    finished_.wait(lock, [&] { return p.done || (shut_down_ && !p.taken); });
    if (!p.done) {  // shut down before it ran: take it back out
        std::erase(queue_, &p);
        return false;
    }
    return true;
}

int HeadlessMainThreadCaller::process_pending(int timeout_ms) {
    int ran = 0;
    std::unique_lock lock(mutex_);
    if (queue_.empty() && timeout_ms > 0) {
        queued_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                         [&] { return !queue_.empty() || shut_down_; });
    }
    while (!queue_.empty()) {
        Pending* p = queue_.front();
        queue_.pop_front();
        p->taken = true;
        // The lock is released while fn runs, so other workers can queue calls and shutdown is not
        // blocked meanwhile.
        lock.unlock();
        (*p->fn)();
        lock.lock();
        p->done = true;
        ++ran;
    }
    if (ran) finished_.notify_all();
    return ran;
}

void HeadlessMainThreadCaller::shutdown() {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    finished_.notify_all();
    queued_.notify_all();
}

size_t HeadlessMainThreadCaller::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace zentrio
