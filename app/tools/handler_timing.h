#pragma once
// The main thread's event handlers, timed for the live measuring tool.
// Each delivery is measured in wall time, in the thread's own CPU time and
// in the time it sat runnable in the scheduler's queue: what is left of the
// wall time is time the handler was blocked (a lock, a wait). Slow on the
// CPU is our work; slow in the queue is a busy machine; blocked is a wait.
#include <QApplication>
#include <QString>
#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

namespace zentrio {

class QtMainThreadCaller;

class TimedApplication final : public QApplication {
  public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    // Calls through this caller are named by the worker that made them.
    void set_caller(const QtMainThreadCaller* caller) { caller_ = caller; }
    // Statistics from now on only.
    void start_measuring();
    // Light: only the wall time of the outermost deliveries, from the cheap
    // clock, so that the measuring costs the main thread next to nothing
    // (no per-handler CPU or queue times, no labels).
    void set_light(bool light) { light_ = light; }
    double longest_light_ms() const { return longest_light_ms_; }
    int light_over_50ms() const { return light_over_50ms_; }
    bool notify(QObject* receiver, QEvent* event) override;

    struct Handler {
        QString label;
        double wall_ms = 0, cpu_ms = 0, queued_ms = 0;
        double blocked_ms() const { return std::max(0.0, wall_ms - cpu_ms - queued_ms); }
    };
    struct Totals {
        long long count = 0;
        double wall_ms = 0, cpu_ms = 0;
        double max_wall_ms = 0, max_cpu_ms = 0, max_blocked_ms = 0;
    };
    // The longest outermost deliveries, longest first.
    const std::vector<Handler>& longest() const { return longest_; }
    // Per label, at every depth (a paint inside a window's update is its own line).
    const std::map<QString, Totals>& totals() const { return totals_; }
    // Prints both, the `rows` largest of each.
    void print(int rows) const;

  private:
    QString label_of(QObject* receiver, QEvent* event) const;
    const QtMainThreadCaller* caller_ = nullptr;
    bool measuring_ = false;
    bool light_ = false;
    double longest_light_ms_ = 0;
    int light_over_50ms_ = 0;
    int depth_ = 0;
    std::vector<Handler> longest_;
    std::map<QString, Totals> totals_;
};

// The calling thread's CPU time in nanoseconds.
long long thread_cpu_ns();
// The calling thread's time runnable but waiting for a CPU, in nanoseconds
// (0 where the kernel keeps no such count).
long long thread_queued_ns();

}  // namespace zentrio
