#pragma once
// One look for every chart of the main window.
#include <QColor>

class QChart;
class QChartView;
class QAbstractAxis;
class QValueAxis;
class QWidget;

namespace zentrio {

void style_chart(QChart* chart);
void style_axis(QAbstractAxis* axis, const QString& title);
// A value axis fitted round [lo, hi] with some headroom (the automatic scaling).
void fit_value_axis(QValueAxis* axis, double lo, double hi);
QColor colour_from_rgb(uint32_t rgb);
// A chart on a page the user is not looking at: its drawing waits until it
// is shown. A widget outside any shown window (a test, a report) draws.
bool hidden_in_shown_window(const QWidget* w);

}  // namespace zentrio
