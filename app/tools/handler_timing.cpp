#include "app/tools/handler_timing.h"

#include <QEvent>
#include <QMetaEnum>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/startup/qt_main_thread_caller.h"

namespace zentrio {

namespace {

constexpr size_t kLongestKept = 12;

long long wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The receiver's class and the name of it or its nearest named ancestor.
QString object_label(const QObject* o) {
    QString out = QString::fromLatin1(o->metaObject()->className());
    for (const QObject* p = o; p; p = p->parent()) {
        if (!p->objectName().isEmpty()) {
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
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void TimedApplication::start_measuring() {
    measuring_ = true;
    longest_.clear();
    totals_.clear();
}

QString TimedApplication::label_of(QObject* receiver, QEvent* event) const {
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    QString what = type ? QString::fromLatin1(type) : QString::number(int(event->type()));
    if (caller_ && receiver == caller_->receiver())
        return QStringLiteral("call from ") + QString::fromLatin1(caller_->calling_thread());
    return what + QStringLiteral(": ") + object_label(receiver);
}

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
    if (!measuring_) return QApplication::notify(receiver, event);
    // The label first: the handler may delete the receiver.
    const QString label = label_of(receiver, event);
    const bool outermost = depth_ == 0;
    ++depth_;
    const long long wall0 = wall_ns(), cpu0 = thread_cpu_ns();
    const bool result = QApplication::notify(receiver, event);
    const double wall = double(wall_ns() - wall0) / 1e6, cpu = double(thread_cpu_ns() - cpu0) / 1e6;
    --depth_;
    Totals& t = totals_[label];
    ++t.count;
    t.wall_ms += wall;
    t.cpu_ms += cpu;
    t.max_wall_ms = std::max(t.max_wall_ms, wall);
    t.max_cpu_ms = std::max(t.max_cpu_ms, cpu);
    if (outermost && (longest_.size() < kLongestKept || wall > longest_.back().wall_ms)) {
        longest_.push_back({label, wall, cpu});
        std::sort(longest_.begin(), longest_.end(),
                  [](const Handler& a, const Handler& b) { return a.wall_ms > b.wall_ms; });
        if (longest_.size() > kLongestKept) longest_.pop_back();
    }
    return result;
}

void TimedApplication::print(int rows) const {
    std::printf("longest handlers (wall ms / main thread's CPU ms):\n");
    for (const Handler& h : longest_)
        std::printf("  %7.1f / %7.1f  %s\n", h.wall_ms, h.cpu_ms, qPrintable(h.label));
    std::vector<std::pair<QString, Totals>> by_cpu(totals_.begin(), totals_.end());
    std::sort(by_cpu.begin(), by_cpu.end(),
              [](const auto& a, const auto& b) { return a.second.cpu_ms > b.second.cpu_ms; });
    std::printf("handlers by CPU (count, CPU ms total, longest wall / CPU ms):\n");
    for (int i = 0; i < rows && i < int(by_cpu.size()); ++i) {
        const Totals& t = by_cpu[size_t(i)].second;
        std::printf("  %8lld %9.0f %7.1f / %7.1f  %s\n", t.count, t.cpu_ms, t.max_wall_ms,
                    t.max_cpu_ms, qPrintable(by_cpu[size_t(i)].first));
    }
}

}  // namespace zentrio
