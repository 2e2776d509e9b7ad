#pragma once
// One look for every chart of the main window.
#include <QColor>

class QChart;
class QChartView;
class QAbstractAxis;
class QValueAxis;

namespace zentrio {

void style_chart(QChart* chart);
void style_axis(QAbstractAxis* axis, const QString& title);
// A value axis fitted round [lo, hi] with some headroom (the automatic scaling).
void fit_value_axis(QValueAxis* axis, double lo, double hi);
QColor colour_from_rgb(uint32_t rgb);

}  // namespace zentrio
