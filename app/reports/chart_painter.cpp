/*
 * Paints report charts with QPainter into a given rectangle. Every size is in millimetres
 * multiplied by mm, the painter units per millimetre. paint_chart frames the chart, fits both axes
 * to the data or to fixed limits, picks round ticks with nice_ticks, then draws grid, labels,
 * series and legend. paint_pie draws a pie with a legend, and paint_meters draws a row of
 * segmented bar meters. Each painter that draws restores the painter state it saved on entry.
 */
#include "app/reports/chart_painter.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace zentrio::report {

namespace {

constexpr double kFontPt = 7;
constexpr double kTitlePt = 8;
// Plot margins in mm: room for the labels and titles of the axes.
constexpr double kLeftMm = 16, kBottomMm = 11, kTopMm = 6, kRightMm = 4;
constexpr double kLineMm = 0.3, kPointMm = 0.35, kAxisMm = 0.2;
constexpr int kXTicks = 8, kYTicks = 6;
// A line series with more points than this is drawn with a stride.
constexpr size_t kMaxLinePoints = 4000;
const QColor kLit(0x2E, 0xA0, 0x43);  // a lit meter cell

// Slice colours of the pie, picked to stay apart on paper.
constexpr std::array<uint32_t, 12> kPieColours = {0x1F5FBF, 0xE07020, 0x2E9E48, 0xC03030,
                                                  0x8050B0, 0x907050, 0xD060A0, 0x707070,
                                                  0xB0B020, 0x20A0B0, 0x5080E0, 0xE0B060};

// Colours with a lightness above 235 of 255, such as white or very pale grey, print as black.
QColor printable(uint32_t rgb) {
    const QColor c = QColor::fromRgb(rgb);
    // White on paper vanishes: black instead.
    return c.lightness() > 235 ? QColor(Qt::black) : c;
}

QFont font(double pt, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

QString number_label(double v, double step) {
    // Decimals follow the tick step. A step of 0.2 gives ceil(0.70) = 1 decimal and 0.05 gives
    // ceil(1.30) = 2. Steps of 1 or more print as integers, and the count is capped at 6.
    const int decimals = step >= 1 ? 0 : std::clamp(int(std::ceil(-std::log10(step))), 0, 6);
    return QString::number(v, 'f', decimals);
}

QString time_label(double seconds_of_day) {
    // Negative times print as 00:00:00 and times past a day wrap: 90061 s becomes 3661 s,
    // "01:01:01".
    const int s = int(std::floor(std::fmod(std::max(0.0, seconds_of_day), 86400.0)));
    return QTime(0, 0).addSecs(s).toString(QStringLiteral("hh:mm:ss"));
}

struct Range {
    double lo = 0, hi = 1;
};

Range fitted(const ChartFacts& c, bool x_axis) {
    // Both ends start empty so the first point sets them. With no points they stay infinite.
    double lo = INFINITY, hi = -INFINITY;
    for (const ChartSeries& s : c.series) {
        for (const auto& [x, y] : s.points) {
            const double v = x_axis ? x : y;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Bars grow from zero, so the y range of bars includes 0 unless y_min overrides it.
        if (!x_axis && s.style == SeriesStyle::Bars) lo = std::min(lo, 0.0);
    }
    const auto& min = x_axis ? c.x_min : c.y_min;
    const auto& max = x_axis ? c.x_max : c.y_max;
    if (min) lo = *min;
    if (max) hi = *max;
    // An end that is still infinite (no points and no fixed limit) gives the default 0..1 range.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0, 1};
    if (hi <= lo) {
        // One value: a band around it.
        const double pad = std::max(1.0, std::fabs(lo) * 0.1);
        return {lo - pad, hi + pad};
    }
    // Only the y axis gets 5 % headroom, and only at ends the facts leave free. hi is raised
    // first, so lo's pad uses the widened span: 10..30 becomes 8.95..31.
    if (!x_axis && !max) hi += (hi - lo) * 0.05;
    // A lower end of exactly 0 is kept, so bars and counts sit on the axis.
    if (!x_axis && !min && lo != 0) lo -= (hi - lo) * 0.05;
    return {lo, hi};
}

}  // namespace

std::vector<double> nice_ticks(double lo, double hi, int count) {
    std::vector<double> out;
    // Returns empty for an empty or reversed range, or for a count below 1.
    if (!(hi > lo) || count < 1) return out;
    const double raw = (hi - lo) / count;
    // mag is the power of ten at or below raw, so raw/mag lies in [1, 10) and one of the
    // multipliers always reaches raw.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = m * mag;
        if (step >= raw) break;
    }
    // Ticks start at the first multiple of step at or above lo. The 1e-9 slack keeps ends that
    // rounding puts a hair off, and near-zero values are snapped to 0 so no label shows -0. For
    // 0..31 with 6 ticks: raw is 5.17, step is 10, and the ticks are 0, 10, 20, 30.
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step)
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

void paint_chart(QPainter& p, const QRectF& r, double mm, const ChartFacts& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, kAxisMm * mm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    // The bold title is centred in the top margin strip of the outer frame.
    p.setFont(font(kTitlePt, true));
    if (!c.title.empty())
        p.drawText(QRectF(r.left(), r.top(), r.width(), kTopMm * mm), Qt::AlignCenter,
                   QString::fromStdString(c.title));

    QRectF plot = r.adjusted(kLeftMm * mm, kTopMm * mm, -kRightMm * mm, -kBottomMm * mm);
    // Square charts use the shorter side, centred horizontally and kept at the top.
    if (c.square) {
        const double side = std::min(plot.width(), plot.height());
        plot = QRectF(plot.center().x() - side / 2, plot.top(), side, side);
    }
    Range xr = fitted(c, true), yr = fitted(c, false);
    // Linear map from data to the plot. y is flipped because device y grows downwards.
    auto map = [&](double x, double y) {
        return QPointF(plot.left() + (x - xr.lo) / (xr.hi - xr.lo) * plot.width(),
                       plot.bottom() - (y - yr.lo) / (yr.hi - yr.lo) * plot.height());
    };

    // Grid, ticks and labels.
    p.setFont(font(kFontPt));
    // Metrics are taken on the paint device, so text sizes match its resolution.
    const QFontMetricsF fm(p.font(), p.device());
    const std::vector<double> xt = nice_ticks(xr.lo, xr.hi, kXTicks);
    const std::vector<double> yt = nice_ticks(yr.lo, yr.hi, kYTicks);
    // The tick spacing sets the label decimals. Fewer than two ticks fall back to a step of 1,
    // which means integers.
    const double xstep = xt.size() > 1 ? xt[1] - xt[0] : 1;
    const double ystep = yt.size() > 1 ? yt[1] - yt[0] : 1;
    QPen grid(QColor(0xD8, 0xD8, 0xD8), kAxisMm * mm * 0.6);
    for (double x : xt) {
        const QPointF a = map(x, yr.lo);
        p.setPen(grid);
        p.drawLine(a, map(x, yr.hi));
        p.setPen(Qt::black);
        // Labels are centred under each tick, 0.8 mm below the plot, with 1 mm spare on each side.
        const QString label = c.x_time_of_day ? time_label(x) : number_label(x, xstep);
        const double w = fm.horizontalAdvance(label);
        p.drawText(QRectF(a.x() - w / 2 - mm, a.y() + 0.8 * mm, w + 2 * mm, fm.height()),
                   Qt::AlignCenter, label);
    }
    for (double y : yt) {
        const QPointF a = map(xr.lo, y);
        p.setPen(grid);
        p.drawLine(a, map(xr.hi, y));
        p.setPen(Qt::black);
        // Right-aligned in the left margin, ending 1 mm before the plot edge.
        p.drawText(QRectF(r.left(), a.y() - fm.height() / 2, a.x() - r.left() - mm, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, number_label(y, ystep));
    }
    p.setPen(QPen(Qt::black, kAxisMm * mm));
    // The plot frame is drawn after the grid so it lies on top of it.
    p.drawRect(plot);
    if (!c.x_title.empty())
        p.drawText(
            QRectF(plot.left(), r.bottom() - fm.height() - 0.5 * mm, plot.width(), fm.height()),
            Qt::AlignCenter, QString::fromStdString(c.x_title));
    if (!c.y_title.empty()) {
        p.save();
        // Rotated a quarter turn counter-clockwise about a point on the chart's left edge, level
        // with the plot centre. The title's box is then centred along the plot height.
        p.translate(r.left() + 0.8 * mm, plot.center().y());
        p.rotate(-90);
        p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), fm.height()), Qt::AlignCenter,
                   QString::fromStdString(c.y_title));
        p.restore();
    }

    // Series, clipped to the plot.
    p.setClipRect(plot.adjusted(-kPointMm * mm, -kPointMm * mm, kPointMm * mm, kPointMm * mm));
    // Only series flagged as data count. If none of them has points, "No data" is written over the
    // plot. The clip rectangle above is enlarged by one point size so marks on the plot edge keep
    // their full squares.
    bool any_point = false;
    for (const ChartSeries& s : c.series) {
        if (s.points.empty()) continue;
        any_point |= s.data;
        const QColor colour = printable(s.rgb);
        QPainterPath path;
        switch (s.style) {
            case SeriesStyle::Line: {
                // A long run's line thinned to what a page can show.
                const size_t stride = std::max<size_t>(1, s.points.size() / kMaxLinePoints);
                // The stride is size / kMaxLinePoints, at least 1: 10000 points give a stride of
                // 2, and every second point is joined.
                path.moveTo(map(s.points[0].first, s.points[0].second));
                for (size_t i = stride; i < s.points.size(); i += stride)
                    path.lineTo(map(s.points[i].first, s.points[i].second));
                p.setPen(QPen(colour, kLineMm * mm));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
                break;
            }
            case SeriesStyle::Points: {
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                // Each point is a filled square kPointMm wide, collected into one path and drawn
                // in one call.
                const double d = kPointMm * mm;
                for (const auto& [x, y] : s.points) {
                    const QPointF at = map(x, y);
                    path.addRect(at.x() - d / 2, at.y() - d / 2, d, d);
                }
                p.drawPath(path);
                break;
            }
            case SeriesStyle::Bars:
                for (const auto& [x, y] : s.points) {
                    // Each bar is a vertical stroke from zero (or from the bottom of the range, if
                    // that lies above zero) to the value. The flat cap keeps the stroke from
                    // reaching past either end.
                    path.moveTo(map(x, std::max(yr.lo, 0.0)));
                    path.lineTo(map(x, y));
                }
                p.setPen(QPen(colour.darker(150), 0.8 * mm, Qt::SolidLine, Qt::FlatCap));
                p.drawPath(path);
                break;
            case SeriesStyle::Area:
                // A closed polygon down to the bottom of the range at both ends, filled and
                // outlined in black.
                path.moveTo(map(s.points.front().first, yr.lo));
                for (const auto& [x, y] : s.points) path.lineTo(map(x, y));
                path.lineTo(map(s.points.back().first, yr.lo));
                path.closeSubpath();
                p.setPen(QPen(Qt::black, kAxisMm * mm));
                p.setBrush(colour);
                p.drawPath(path);
                break;
        }
    }
    p.setClipping(false);
    if (!any_point) {
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.setFont(font(kTitlePt));
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("No data"));
    }

    if (c.legend) {
        p.setFont(font(kFontPt));
        // Legend entries stack downward from the plot's top right corner, one text line each, and
        // each box's width follows its name.
        double y = plot.top() + mm;
        for (const ChartSeries& s : c.series) {
            if (!s.in_legend) continue;
            const QString name = QString::fromStdString(s.name);
            const double w = fm.horizontalAdvance(name);
            const QRectF box(plot.right() - w - 8 * mm, y, w + 7 * mm, fm.height());
            // A nearly opaque white box keeps series lines from showing through the legend.
            p.fillRect(box, QColor(255, 255, 255, 230));
            p.setPen(QPen(printable(s.rgb), 0.6 * mm));
            p.drawLine(QPointF(box.left() + mm, box.center().y()),
                       QPointF(box.left() + 5 * mm, box.center().y()));
            p.setPen(Qt::black);
            p.drawText(box.adjusted(6 * mm, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
            y += fm.height();
        }
    }
    p.restore();
}

void paint_pie(QPainter& p, const QRectF& r, double mm, const PieFacts& pie) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, kAxisMm * mm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    double total = 0;
    // Negative values count as zero here and in the slice spans.
    for (const PieSlice& s : pie.slices) total += std::max(0.0, s.value);
    p.setFont(font(kTitlePt));
    // If all values are zero or negative, only the frame and "No data" are drawn.
    if (total <= 0) {
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("No data"));
        p.restore();
        return;
    }
    // The disc takes at most 45 % of the width, leaving the rest to the legend, and stays 4 mm
    // clear of top and bottom.
    const double side = std::min(r.height() - 8 * mm, r.width() * 0.45);
    const QRectF disc(r.left() + 6 * mm, r.center().y() - side / 2, side, side);
    // Qt pie angles are in sixteenths of a degree, counted counter-clockwise from 3 o'clock. 90 *
    // 16 starts at 12 o'clock and negative spans run clockwise, so values 3 and 1 give spans of
    // -270° and -90°.
    double angle = 90 * 16;
    const QFontMetricsF fm(font(kFontPt), p.device());
    double legend_y = r.top() + 4 * mm;
    const double legend_x = disc.right() + 8 * mm;
    // Legend rows shrink below 1.3 line heights when many slices must fit. The division has a
    // non-zero divisor because total > 0 needs at least one slice.
    const double line_h = std::min(fm.height() * 1.3, (r.height() - 8 * mm) / pie.slices.size());
    for (size_t i = 0; i < pie.slices.size(); ++i) {
        const PieSlice& s = pie.slices[i];
        const double span = -std::max(0.0, s.value) / total * 360 * 16;
        // Colours repeat after the twelfth slice.
        const QColor colour = QColor::fromRgb(kPieColours[i % kPieColours.size()]);
        p.setPen(QPen(Qt::white, kAxisMm * mm));
        p.setBrush(colour);
        // Each slice's angles are rounded to whole sixteenths, while the running angle stays
        // unrounded so the rounding does not accumulate.
        p.drawPie(disc, int(std::lround(angle)), int(std::lround(span)));
        angle += span;
        // Legend: swatch, label and share.
        p.fillRect(QRectF(legend_x, legend_y + line_h * 0.2, 3 * mm, line_h * 0.6), colour);
        p.setPen(Qt::black);
        p.setFont(font(kFontPt));
        const QString text = QStringLiteral("%1  (%2 %)")
                                 .arg(QString::fromStdString(s.label))
                                 .arg(s.value / total * 100, 0, 'f', 1);
        // Label and share are elided in the middle to fit the width right of the swatch.
        p.drawText(QRectF(legend_x + 4 * mm, legend_y, r.right() - legend_x - 5 * mm, line_h),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideMiddle, r.right() - legend_x - 5 * mm));
        legend_y += line_h;
    }
    p.restore();
}

void paint_meters(QPainter& p, const QRectF& r, double mm, const std::vector<MeterFacts>& meters) {
    // Nothing, not even a frame, is drawn for an empty list.
    if (meters.empty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, kAxisMm * mm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.setFont(font(kFontPt, true));
    const QFontMetricsF fm(p.font(), p.device());
    // Each meter gets an equal column. Its bar is 55 % of the column but no wider than 9 mm.
    const double slot = r.width() / double(meters.size());
    const double bar_w = std::min(slot * 0.55, 9 * mm);
    const double top = r.top() + fm.height() + 2 * mm;
    // The bar runs from below the name row to above two lines of reading text.
    const double bottom = r.bottom() - 2 * fm.height() - 3 * mm;
    constexpr int kCells = 40;
    const double cell = (bottom - top) / kCells;
    for (size_t k = 0; k < meters.size(); ++k) {
        const MeterFacts& m = meters[k];
        const double cx = r.left() + slot * (double(k) + 0.5);
        p.setPen(Qt::black);
        p.drawText(QRectF(cx - slot / 2, r.top() + mm, slot, fm.height()), Qt::AlignCenter,
                   QString::fromStdString(m.name));
        // The value's fraction of the range, clamped to 0..1. No value, or a max not above min,
        // lights nothing. -60 on a -100..0 meter gives 0.4, so round(16.0) = 16 of 40 cells are
        // lit.
        const double share = m.value && m.max > m.min
                                 ? std::clamp((*m.value - m.min) / (m.max - m.min), 0.0, 1.0)
                                 : 0.0;
        const int lit = int(std::lround(share * kCells));
        for (int i = 0; i < kCells; ++i) {
            // Cells stack from the bottom. Each fills 70 % of its pitch, centred, leaving a gap
            // above and below.
            const QRectF c(cx - bar_w / 2, bottom - (i + 1) * cell + cell * 0.15, bar_w,
                           cell * 0.7);
            p.fillRect(c, i < lit ? kLit : QColor(0xE4, 0xE8, 0xEC));
        }
        p.setFont(font(kFontPt));
        // The reading goes in a box two lines high below the bar, word-wrapped, or "---" when
        // there is no value.
        p.drawText(QRectF(cx - slot / 2, bottom + mm, slot, fm.height() * 2),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   m.value ? QString::fromStdString(m.text) : QStringLiteral("---"));
        // Back to bold for the next meter's name.
        p.setFont(font(kFontPt, true));
    }
    p.restore();
}

}  // namespace zentrio::report
