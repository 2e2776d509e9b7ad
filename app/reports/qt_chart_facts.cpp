/*
 * Turns the Qt Charts objects the window shows into plain chart and pie facts for the report.
 * chart_facts reads the first horizontal and first vertical axis, then copies every visible XY
 * series. When the x axis is a date-time axis, the axis bounds and every point are turned into
 * seconds since the local midnight of the axis start. pie_facts copies slices in order and swaps
 * in the caller's full labels by index.
 */
#include "app/reports/qt_chart_facts.h"

#include <QAbstractAxis>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QValueAxis>
#include <QXYSeries>

namespace zentrio::report {

ChartFacts chart_facts(const QChart& chart) {
    ChartFacts c;
    c.title = chart.title().toStdString();
    c.legend = chart.legend() && chart.legend()->isVisible();
    bool time_axis = false;
    // Date-time values counted from the local midnight before the axis starts.
    double midnight_ms = 0;
    auto seconds_of_day = [&midnight_ms](double epoch_ms) {
        return (epoch_ms - midnight_ms) / 1000.0;
    };
    // Only the first horizontal axis counts; the break after the body ends the loop. An axis of
    // another kind gives its title and leaves the bounds unset, so the painter fits them to the
    // points.
    for (QAbstractAxis* axis : chart.axes(Qt::Horizontal)) {
        c.x_title = axis->titleText().toStdString();
        if (auto* v = qobject_cast<QValueAxis*>(axis)) {
            c.x_min = v->min();
            c.x_max = v->max();
        } else if (auto* d = qobject_cast<QDateTimeAxis*>(axis)) {
            time_axis = true;
            c.x_time_of_day = true;
            // Midnight of the axis start date in local time. An axis starting at 10:30:00 gives
            // x_min 37800, and a point on the next day lands above 86400.
            midnight_ms = double(QDateTime(d->min().date(), QTime(0, 0)).toMSecsSinceEpoch());
            c.x_min = seconds_of_day(double(d->min().toMSecsSinceEpoch()));
            c.x_max = seconds_of_day(double(d->max().toMSecsSinceEpoch()));
        }
        break;
    }
    for (QAbstractAxis* axis : chart.axes(Qt::Vertical)) {
        c.y_title = axis->titleText().toStdString();
        if (auto* v = qobject_cast<QValueAxis*>(axis)) {
            c.y_min = v->min();
            c.y_max = v->max();
        }
        break;
    }
    for (QAbstractSeries* s : chart.series()) {
        auto* xy = qobject_cast<QXYSeries*>(s);
        // Pie, bar and other non-XY series are skipped, and so are hidden ones.
        if (!xy || !xy->isVisible()) continue;
        ChartSeries out;
        out.name = xy->name().toStdString();
        // The alpha byte is dropped, which leaves 0xRRGGBB.
        out.rgb = xy->pen().color().rgb() & 0xFFFFFF;
        out.style = qobject_cast<QScatterSeries*>(s) ? SeriesStyle::Points : SeriesStyle::Line;
        out.in_legend = !out.name.empty();
        const QList<QPointF> points = xy->points();
        out.points.reserve(size_t(points.size()));
        for (const QPointF& p : points)
            out.points.emplace_back(time_axis ? seconds_of_day(p.x()) : p.x(), p.y());
        c.series.push_back(std::move(out));
    }
    return c;
}

PieFacts pie_facts(const QPieSeries& series, const QStringList& labels) {
    PieFacts pie;
    const QList<QPieSlice*> slices = series.slices();
    for (qsizetype i = 0; i < slices.size(); ++i) {
        // Labels pair with slices by index, and a slice past the end of the list keeps its own
        // label.
        const QString label = i < labels.size() ? labels[i] : slices[i]->label();
        // Slices of zero or negative value are dropped, but the index still advances, so later
        // labels stay matched to their slices.
        if (slices[i]->value() > 0) pie.slices.push_back({label.toStdString(), slices[i]->value()});
    }
    return pie;
}

}  // namespace zentrio::report
