#include "core/worker_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

namespace zentrio {

WorkerThread::~WorkerThread() {
    terminate();
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::terminate() {
    {
        // Under the nap's lock, so a nap cannot miss it between its check
        // and its wait.
        std::lock_guard lock(nap_mutex_);
        terminated_.store(true, std::memory_order_relaxed);
    }
    nap_end_.notify_all();
}

bool WorkerThread::nap(int ms) {
    std::unique_lock lock(nap_mutex_);
    nap_end_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated(); });
    return !terminated();
}

void WorkerThread::start(const char* name) {
    name_ = name;
    thread_ = std::thread([this] { run(); });
}

void WorkerThread::run() {
    native_tid_.store(static_cast<int>(syscall(SYS_gettid)));
    if (name_ != nullptr) (void)pthread_setname_np(pthread_self(), name_);
    apply_thread_priority(native_tid_.load(), priority_.load());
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
    apply_thread_priority(tid, p);
}

namespace {

// How each priority is asked of the scheduler: a nice value, and for the
// most urgent a real-time priority (round robin), which preempts every
// time-shared thread at once however busy the machine is.
struct SchedulingPlan {
    int nice;
    int realtime;  // 0: time-shared only
};
constexpr SchedulingPlan kPlans[] = {{19, 0}, {10, 0}, {0, 0}, {-5, 0}, {-10, 0}, {-20, 10}};
// Threads it starts do not inherit the real-time policy.
constexpr int kRealtimePolicy = SCHED_RR | SCHED_RESET_ON_FORK;

// The limit's value (rlim_cur), or `fallback` when it cannot be read.
rlim_t current_limit(int resource, rlim_t fallback) {
    rlimit r{};
    return getrlimit(resource, &r) == 0 ? r.rlim_cur : fallback;
}

bool try_realtime(int tid, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    if (sched_setscheduler(tid, kRealtimePolicy, &param) == 0) return true;
    // An unprivileged user may be allowed a lower real-time priority.
    const rlim_t allowed = current_limit(RLIMIT_RTPRIO, 0);
    if (allowed == 0 || allowed >= rlim_t(priority)) return false;
    param.sched_priority = int(allowed);
    return sched_setscheduler(tid, kRealtimePolicy, &param) == 0;
}

// The lowest nice value RLIMIT_NICE lets this process set.
int nice_floor() {
    constexpr int kMaxNice = 19, kMinNice = -20;
    const rlim_t limit = std::min<rlim_t>(current_limit(RLIMIT_NICE, 0), kMaxNice - kMinNice + 1);
    return std::max(kMinNice, kMaxNice + 1 - int(limit));
}

}  // namespace

void apply_thread_priority(int tid, ThreadPriority p) {
    const SchedulingPlan& plan = kPlans[static_cast<int>(p)];
    if (plan.realtime > 0 && try_realtime(tid, plan.realtime)) return;
    // Back to time-sharing when a real-time policy was set before.
    const int policy = sched_getscheduler(tid);
    if (policy >= 0 && (policy & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) {
        sched_param none{};
        (void)sched_setscheduler(tid, SCHED_OTHER | SCHED_RESET_ON_FORK, &none);
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), plan.nice) == 0) return;
    // Raising priority needs privileges: as far up as the limit allows, or
    // where it is.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0) return;
    const int reachable = std::max(plan.nice, nice_floor());
    if (reachable < now) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), reachable);
}

}  // namespace zentrio
