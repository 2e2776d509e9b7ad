/*
 * Times event delivery in a QApplication subclass, measuring each notify for wall time. In full
 * mode it also measures thread CPU time and run-queue time, taking blocked time as the rest. Full
 * mode keeps totals per label and the twelve longest outermost handlers. Light mode records only
 * the longest outermost wall time and how many took over 50 ms. Calls delivered to the main-thread
 * caller's receiver are labelled with the worker's name. start_measuring resets all results, and
 * print reports both tables.
 */
#include "app/tools/handler_timing.h"

#include <fcntl.h>
#include <unistd.h>
#include <QEvent>
#include <QMetaEnum>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/startup/qt_main_thread_caller.h"

namespace zentrio {

namespace {

constexpr size_t kLongestKept = 12;

// A monotonic clock, so durations are not disturbed by changes to the system time.
long long wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The receiver's class and the name of it or its nearest named ancestor.
QString object_label(const QObject* o) {
    QString out = QString::fromLatin1(o->metaObject()->className());
    // Walks up from the receiver. Example: an unnamed QWidget inside a widget named Table gives
    // "QWidget in Table".
    for (const QObject* p = o; p; p = p->parent()) {
        // Qt's own parts ("qt_scrollarea_viewport") say little: their owner's name.
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            out += (p == o ? QStringLiteral(" ") : QStringLiteral(" in ")) + p->objectName();
            break;
        }
    }
    return out;
}

}  // namespace

long long thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // CPU time used by the calling thread, in nanoseconds.
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long long thread_queued_ns() {
    // "on-CPU ns, run-queue ns, slices"; the file is opened once per thread.
    thread_local const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96];
    const ssize_t n = fd >= 0 ? pread(fd, text, sizeof text - 1, 0) : -1;
    if (n <= 0) return 0;
    text[n] = 0;
    char* rest = nullptr;
    // Skips the on-CPU field and returns the second number, the run-queue time; returns 0 when the
    // file cannot be read.
    std::strtoll(text, &rest, 10);
    return std::strtoll(rest, nullptr, 10);
}

void TimedApplication::start_measuring() {
    measuring_ = true;
    longest_.clear();
    totals_.clear();
    longest_light_ms_ = 0;
    light_over_50ms_ = 0;
}

QString TimedApplication::label_of(QObject* receiver, QEvent* event) const {
    // The enum name of the event type, or its number when it has no name.
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    QString what = type ? QString::fromLatin1(type) : QString::number(int(event->type()));
    // Events for the caller's receiver are workers' blocking calls, so they are named after the
    // worker that made them.
    if (caller_ && receiver == caller_->receiver())
        return QStringLiteral("call from ") + QString::fromLatin1(caller_->calling_thread());
    return what + QStringLiteral(": ") + object_label(receiver);
}

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
    // When not measuring, and for nested handlers in light mode, events pass straight through
    // untimed.
    if (!measuring_ || (light_ && depth_ > 0)) return QApplication::notify(receiver, event);
    if (light_) {
        const long long wall0 = wall_ns();
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        const double wall = double(wall_ns() - wall0) / 1e6;
        longest_light_ms_ = std::max(longest_light_ms_, wall);
        if (wall > 50) ++light_over_50ms_;
        return result;
    }
    // The label first: the handler may delete the receiver.
    const QString label = label_of(receiver, event);
    // Only outermost handlers enter the longest list, since a nested handler's time already lies
    // inside its parent's.
    const bool outermost = depth_ == 0;
    ++depth_;
    // Each measure is a difference taken across the call; blocked time is what remains of wall
    // time after CPU and queue time.
    const long long wall0 = wall_ns(), cpu0 = thread_cpu_ns(), queued0 = thread_queued_ns();
    const bool result = QApplication::notify(receiver, event);
    const double wall = double(wall_ns() - wall0) / 1e6, cpu = double(thread_cpu_ns() - cpu0) / 1e6;
    const double queued = double(thread_queued_ns() - queued0) / 1e6;
    --depth_;
    const Handler h{label, wall, cpu, queued};
    Totals& t = totals_[label];
    ++t.count;
    t.wall_ms += wall;
    t.cpu_ms += cpu;
    t.max_wall_ms = std::max(t.max_wall_ms, wall);
    t.max_cpu_ms = std::max(t.max_cpu_ms, cpu);
    t.max_blocked_ms = std::max(t.max_blocked_ms, h.blocked_ms());
    // A handler is added when the list has room or it beats the shortest one kept. Sorting longest
    // first and dropping the tail keeps at most 12.
    if (outermost && (longest_.size() < kLongestKept || wall > longest_.back().wall_ms)) {
        longest_.push_back(h);
        std::sort(longest_.begin(), longest_.end(),
                  [](const Handler& a, const Handler& b) { return a.wall_ms > b.wall_ms; });
        if (longest_.size() > kLongestKept) longest_.pop_back();
    }
    return result;
}

void TimedApplication::print(int rows) const {
    std::printf("longest handlers (wall ms = on the CPU + runnable in the queue + blocked):\n");
    for (const Handler& h : longest_)
        std::printf("  %7.1f = %6.1f + %6.1f + %6.1f  %s\n", h.wall_ms, h.cpu_ms, h.queued_ms,
                    h.blocked_ms(), qPrintable(h.label));
    // Totals are copied so they can be sorted by CPU ms, largest first; rows limits how many lines
    // are printed.
    std::vector<std::pair<QString, Totals>> by_cpu(totals_.begin(), totals_.end());
    std::sort(by_cpu.begin(), by_cpu.end(),
              [](const auto& a, const auto& b) { return a.second.cpu_ms > b.second.cpu_ms; });
    std::printf(
        "handlers by CPU (count, CPU ms in all, longest wall / CPU / blocked ms of one):\n");
    for (int i = 0; i < rows && i < int(by_cpu.size()); ++i) {
        const Totals& t = by_cpu[size_t(i)].second;
        std::printf("  %8lld %9.0f %7.1f / %6.1f / %6.1f  %s\n", t.count, t.cpu_ms, t.max_wall_ms,
                    t.max_cpu_ms, t.max_blocked_ms, qPrintable(by_cpu[size_t(i)].first));
    }
}

}  // namespace zentrio
