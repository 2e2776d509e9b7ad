#pragma once
// The bitrate chart ("BitstreamChart"): overall and net bitrate over time,
// plus one line per PID dropped on it.
#include <QChartView>
#include <functional>
#include <optional>

#include "analysis/charts/chart_feeder.h"

class QLineSeries;
class QDateTimeAxis;
class QValueAxis;

namespace zentrio {

class BitrateChartWidget : public QChartView {
    Q_OBJECT
  public:
    // Milliseconds since midnight, local time; tests hand in their own.
    using NowFn = std::function<qint64()>;
    explicit BitrateChartWidget(QWidget* parent = nullptr, NowFn now = {});

    // Play and lock loss: all points gone, per-PID series removed, title cleared.
    void reset();
    // One refresh: a point per series. pid_mbit gives a per-PID rate or nothing.
    void refresh(const BitrateValues& v,
                 const std::function<std::optional<double>(uint16_t)>& pid_mbit);
    // A PID series (title "0x%04X (%u)"-style text); false when refused.
    bool add_pid_series(const QString& title);

    int series_count() const;
    int point_count(int series) const;
    QLineSeries* series_at(int i) const;
    QDateTimeAxis* time_axis() const { return x_axis_; }
    QValueAxis* rate_axis() const { return y_axis_; }

  protected:
    // Fewer time ticks on a narrow chart, so every label shows whole.
    void resizeEvent(QResizeEvent* e) override;
    // A PID node of the PIDs view dropped here gets its own line.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    QLineSeries* make_series(const QString& title, const QColor& colour, int width);
    void autoscale();
    // Moves the minute shown along so that it ends just after the newest point.
    void follow_clock(qint64 newest_ms);

    NowFn now_;
    QDateTimeAxis* x_axis_;
    QValueAxis* y_axis_;
    qint64 midnight_ms_ = 0;  // local midnight as an epoch value (axis origin)
    qint64 origin_ms_ = 0;    // time of day of the first point
};

}  // namespace zentrio
