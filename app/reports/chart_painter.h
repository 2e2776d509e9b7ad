#pragma once
// Charts of the report drawn straight onto the page's painter, so they stay
// vector pictures in the PDF: line, point, bar and area series on value
// axes, the services pie, the LED bar meters of the indicators.
#include <QPainter>
#include <QRectF>
#include <vector>

#include "app/reports/report_facts.h"

namespace zentrio::report {

// `mm` converts millimetres to the painter's units.
void paint_chart(QPainter& p, const QRectF& r, double mm, const ChartFacts& chart);
void paint_pie(QPainter& p, const QRectF& r, double mm, const PieFacts& pie);
void paint_meters(QPainter& p, const QRectF& r, double mm, const std::vector<MeterFacts>& meters);

// Tick positions from lo to hi at a round step, about `count` of them.
std::vector<double> nice_ticks(double lo, double hi, int count);

}  // namespace zentrio::report
