#pragma once
// The main thread's event handlers, timed for the live measuring tool.
// Each delivery is measured in wall time and in the thread's own CPU time:
// a handler that is slow in both is our work; one slow only on the wall
// clock is a thread the scheduler kept off the CPU (or one that waited).
#include <QApplication>
#include <QString>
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
    bool notify(QObject* receiver, QEvent* event) override;

    struct Handler {
        QString label;
        double wall_ms = 0, cpu_ms = 0;
    };
    struct Totals {
        long long count = 0;
        double wall_ms = 0, cpu_ms = 0;
        double max_wall_ms = 0, max_cpu_ms = 0;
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
    int depth_ = 0;
    std::vector<Handler> longest_;
    std::map<QString, Totals> totals_;
};

// The calling thread's CPU time in nanoseconds.
long long thread_cpu_ns();

}  // namespace zentrio
