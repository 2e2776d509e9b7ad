#pragma once
// The report's picture of a chart the window shows: its series, axes and
// titles read from the Qt Charts objects, drawn again for paper.
#include "app/reports/report_facts.h"

#include <QStringList>

class QChart;
class QPieSeries;

namespace zentrio::report {

// Line and scatter series on value or date-time axes (date-time values
// become seconds of the day).
ChartFacts chart_facts(const QChart& chart);
// The slices with their full labels (the pie shows them cut short).
PieFacts pie_facts(const QPieSeries& series, const QStringList& labels);

}  // namespace zentrio::report
