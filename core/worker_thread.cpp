#include "core/worker_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

namespace zentrio {

WorkerThread::~WorkerThread() {
    terminate();
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::start(const char* name) {
    name_ = name;
    thread_ = std::thread([this] { run(); });
}

void WorkerThread::run() {
    native_tid_.store(static_cast<int>(syscall(SYS_gettid)));
    if (name_ != nullptr) (void)pthread_setname_np(pthread_self(), name_);
    set_priority(priority_);
    try {
        execute();
    } catch (const std::exception& e) {
        failure_ = e.what();
        if (failure_.empty()) failure_ = "unknown error";
    } catch (...) {
        failure_ = "unknown error";
    }
    finished_.store(true, std::memory_order_release);
}

void WorkerThread::wait_for() {
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::set_priority(ThreadPriority p) {
    priority_ = p;
    const int tid = native_tid_.load();
    if (tid == 0) return;  // applied when the thread starts
    static constexpr int kNice[] = {19, 10, 0, -5, -10, -20};
    // Raising priority needs privileges; an unprivileged user keeps the default.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNice[static_cast<int>(p)]);
}

}  // namespace zentrio
