/*
 * Plots overall and net bitrate against elapsed time as a one-minute window, plus one line for
 * each PID dropped on the view. The constructor creates the two fixed series first, so index 0 is
 * overall and index 1 is net; every series from index 2 on is a per-PID line whose name carries
 * the PID that series_pid reads back. Each refresh appends one point per series at the measured
 * time, follow_clock slides the window and trims old points, and autoscale refits the rate axis.
 * reset keeps the two fixed series but empties them, so the next refresh starts a new run.
 */
#include "analysis/charts/bitrate_chart_widget.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineSeries>
#include <QMimeData>
#include <QResizeEvent>
#include <QValueAxis>
#include <algorithm>
#include <limits>

#include "analysis/charts/chart_style.h"
#include "analysis/charts/pid_drag.h"

namespace zentrio {

namespace {

// Counts the two fixed series too, so at most 13 per-PID lines can be added.
constexpr int kMaxSeries = 15;
// Points further left than this stay off screen for good and are dropped.
constexpr qint64 kKeepBehindMs = 60'000;
constexpr qint64 kWindowMs = 60'000;
// The gap kept after the newest point once the window follows the clock: 60,000 - 59,500 = 500 ms.
constexpr qint64 kLeadMs = kWindowMs - static_cast<qint64>(kBitrateWindowS * 1000);

}  // namespace

BitrateChartWidget::BitrateChartWidget(QWidget* parent, NowFn now)
    : QChartView(parent), now_(std::move(now)) {
    setObjectName(QStringLiteral("BitstreamChart"));
    // Without a supplied clock, the local time of day in milliseconds is used.
    if (!now_)
        now_ = [] { return static_cast<qint64>(QTime::currentTime().msecsSinceStartOfDay()); };
    auto* c = new QChart;
    style_chart(c);
    c->setTitle(QStringLiteral("Net bitrate"));
    x_axis_ = new QDateTimeAxis;
    x_axis_->setFormat(QStringLiteral("mm:ss"));
    // Thirteen ticks split the minute into 12 steps of 5 s.
    x_axis_->setTickCount(13);
    style_axis(x_axis_, QStringLiteral("Time (mm:ss)"));
    y_axis_ = new QValueAxis;
    y_axis_->setLabelFormat(QStringLiteral("%.1f"));
    y_axis_->setRange(0, 10);
    style_axis(y_axis_, QStringLiteral("Bitrate (Mbit/s)"));
    c->addAxis(x_axis_, Qt::AlignBottom);
    c->addAxis(y_axis_, Qt::AlignLeft);
    // The time axis takes epoch values, so x is midnight plus the elapsed time, and the "mm:ss"
    // labels read as elapsed minutes and seconds from 00:00.
    midnight_ms_ = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
    x_axis_->setRange(QDateTime::fromMSecsSinceEpoch(midnight_ms_),
                      QDateTime::fromMSecsSinceEpoch(midnight_ms_ + 60'000));
    setChart(c);
    // Creation order fixes the indexes that refresh and reset depend on: 0 is overall, 1 is net.
    make_series(QStringLiteral("Overall Bitrate"), QColor(0xff, 0x00, 0x00), 2);
    make_series(QStringLiteral("Net Bitrate"), QColor(0x00, 0x80, 0x00), 2);
    setRenderHint(QPainter::Antialiasing);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void BitrateChartWidget::resizeEvent(QResizeEvent* e) {
    QChartView::resizeEvent(e);
    // Ticks that split the minute evenly (every 5, 10, 15, 20 or 30 s), as
    // many as leave each "mm:ss" label room.
    const int room = std::max(0, width() - 120);
    // Each gap between ticks needs room for two labels.
    const int wanted = fontMetrics().horizontalAdvance(QStringLiteral("00:00")) * 2;
    int ticks = 3;
    // Example: width 720 leaves room 600; with a 35 px label, wanted is 70. Thirteen ticks give
    // 600/12 = 50, too little, and 7 ticks give 600/6 = 100, so 7 ticks, one every 10 s. If
    // nothing fits, 3 ticks (every 30 s) remain.
    for (int t : {13, 7, 5, 4}) {
        if (room / (t - 1) >= wanted) {
            ticks = t;
            break;
        }
    }
    // Setting the count only on a change avoids a relayout on every resize.
    if (x_axis_->tickCount() != ticks) x_axis_->setTickCount(ticks);
}

QLineSeries* BitrateChartWidget::make_series(const QString& title, const QColor& colour,
                                             int width) {
    auto* s = new QLineSeries;
    s->setName(title);
    QPen pen(colour);
    pen.setWidth(width);
    s->setPen(pen);
    chart()->addSeries(s);
    s->attachAxis(x_axis_);
    s->attachAxis(y_axis_);
    return s;
}

int BitrateChartWidget::series_count() const {
    return static_cast<int>(chart()->series().size());
}

QLineSeries* BitrateChartWidget::series_at(int i) const {
    const auto all = chart()->series();
    // The cast holds because make_series creates every series as a QLineSeries. An index out of
    // range gives null.
    return i >= 0 && i < all.size() ? static_cast<QLineSeries*>(all[i]) : nullptr;
}

int BitrateChartWidget::point_count(int series) const {
    const QLineSeries* s = series_at(series);
    return s ? static_cast<int>(s->count()) : 0;
}

void BitrateChartWidget::reset() {
    const auto all = chart()->series();
    for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) {
        // Only the per-PID series are removed and deleted; once removed from the chart, the caller
        // owns each one. The two fixed series are just emptied.
        if (i >= 2) {
            chart()->removeSeries(all[i]);
            delete all[i];
        } else {
            static_cast<QLineSeries*>(all[i])->clear();
        }
    }
    chart()->setTitle(QString());
}

void BitrateChartWidget::dragEnterEvent(QDragEnterEvent* e) {
    // The drag must also be accepted while it moves, or the view refuses the drop.
    if (e->mimeData()->hasFormat(QLatin1String(kPidMimeType)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void BitrateChartWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasFormat(QLatin1String(kPidMimeType)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void BitrateChartWidget::dropEvent(QDropEvent* e) {
    // The node's caption "0x%04X (%u) - rate": the series takes the part
    // before " - " as its title.
    const QString text = e->mimeData()->text();
    // Example: "0x0100 (256) - 1.23 Mbit/s" gives the title "0x0100 (256)", from which series_pid
    // later reads 256.
    const qsizetype dash = text.indexOf(QStringLiteral(" - "));
    if (!e->mimeData()->hasFormat(QLatin1String(kPidMimeType)) || dash < 0) {
        e->ignore();
        return;
    }
    // The result of add_pid_series is not checked, so the drop is accepted even when no series is
    // added.
    add_pid_series(text.left(dash).trimmed());
    e->acceptProposedAction();
}

bool BitrateChartWidget::add_pid_series(const QString& title) {
    const int n = series_count();
    // A refused title adds nothing: either the chart is full or the title is already used by a
    // per-PID line.
    if (n >= kMaxSeries) return false;
    for (int i = 2; i < n; ++i)
        if (series_at(i)->name() == title) return false;
    QLineSeries* s =
        make_series(title, colour_from_rgb(bitrate_series_colour(static_cast<size_t>(n))), 2);
    return s != nullptr;
}

void BitrateChartWidget::refresh(const BitrateValues& v,
                                 const std::function<std::optional<double>(uint16_t)>& pid_mbit) {
    // Both fixed series always exist, because reset never removes indexes 0 and 1.
    QLineSeries* overall = series_at(0);
    QLineSeries* net = series_at(1);
    const qint64 now = now_();
    // An empty overall series marks a new run. The origin becomes now, midnight is read again, and
    // the window goes back to 00:00–01:00.
    if (overall->count() == 0) {
        origin_ms_ = now;
        midnight_ms_ = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
        x_axis_->setRange(QDateTime::fromMSecsSinceEpoch(midnight_ms_),
                          QDateTime::fromMSecsSinceEpoch(midnight_ms_ + kWindowMs));
    }
    // Each point sits at the time it was measured, so the chart shows the
    // time that passed even when refreshes come late.
    qint64 elapsed = now - origin_ms_;
    // Example: origin 86,390,000 (23:59:50) and now 5,000 give -86,385,000, plus 86,400,000 =
    // 15,000, i.e. 15 s.
    if (elapsed < 0) elapsed += 86'400'000;  // past midnight
    const qint64 x_ms = midnight_ms_ + elapsed;
    const double x = static_cast<double>(x_ms);
    // The window moves and old points are dropped before the new point is appended.
    follow_clock(x_ms);
    overall->append(x, v.overall_mbit);
    net->append(x, v.net_mbit);
    for (int i = 2; i < series_count(); ++i) {
        QLineSeries* s = series_at(i);
        // The PID is read from the name on each refresh. A name without one, or a PID with no rate
        // yet, adds no point, so per-PID lines may have fewer points than the fixed ones.
        const auto pid = series_pid(s->name().toStdString());
        if (!pid || !pid_mbit) continue;
        if (const auto mbit = pid_mbit(*pid)) s->append(x, *mbit);
    }
    // The count is taken after follow_clock has trimmed the series. Scaling runs on the first
    // point and whenever that count is a multiple of ten.
    if (overall->count() == 1 || bitrate_autoscale_due(static_cast<size_t>(overall->count())))
        autoscale();
}

void BitrateChartWidget::follow_clock(qint64 newest_ms) {
    // Once the newest point is past the first minute, the minute shown ends
    // just after it: a fixed step per refresh would fall behind the clock
    // whenever a refresh comes late.
    const qint64 axis_min = x_axis_->min().toMSecsSinceEpoch();
    // Example: the axis starts at midnight and the newest point is at midnight + 60,000. 60,000 >
    // 59,500, so the window moves.
    if (newest_ms - axis_min <= kWindowMs - kLeadMs) return;
    // Continuing the example: new_min = midnight + 500, so the window ends at 60,500, half a
    // second after the newest point.
    const qint64 new_min = newest_ms + kLeadMs - kWindowMs;
    x_axis_->setRange(QDateTime::fromMSecsSinceEpoch(new_min),
                      QDateTime::fromMSecsSinceEpoch(new_min + kWindowMs));
    for (QAbstractSeries* a : chart()->series()) {
        auto* s = static_cast<QLineSeries*>(a);
        int drop = 0;
        while (drop < s->count() && s->at(drop).x() < new_min - kKeepBehindMs) ++drop;
        if (drop > 0) s->removePoints(0, drop);
    }
}

void BitrateChartWidget::autoscale() {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (QAbstractSeries* a : chart()->series()) {
        for (const QPointF& p : static_cast<QLineSeries*>(a)->points()) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
    }
    // With no points at all, lo is still infinite and the axis is left as it is.
    if (lo > hi) return;
    // Zero stays in the range unless some rate is negative.
    fit_value_axis(y_axis_, std::min(0.0, lo), hi);
}

}  // namespace zentrio
