/*
 * Draws a vertical meter of cells lit from the bottom to the clamped value and holds a peak cell.
 * set_value tracks the peak: a new high, or a held peak older than the hold time, restarts both
 * the elapsed timer and the single-shot drop timer. When that timer fires, the peak falls to the
 * current value. Setters repaint only when the lit or peak cell count changes, and sizes scale
 * with the screen's vertical DPI.
 */
#include "frontend/rf/led_bar_meter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zentrio::frontend {
namespace {

constexpr int kDesignDpi = 96;
constexpr int kDesignWidth = 18, kDesignHeight = 310, kMinimumHeight = 120;
const QColor kDefaultColour(0, 220, 0);
const QColor kBackground(16, 16, 16);

}  // namespace

LedBarMeter::LedBarMeter(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    peak_drop_.setSingleShot(true);
    // Repaints only when dropping the peak changes its cell.
    connect(&peak_drop_, &QTimer::timeout, this, [this] {
        const int peak = cells_for(peak_);
        peak_ = value_;
        if (cells_for(peak_) != peak) update();
    });
}

double LedBarMeter::scale() const {
    // Example: 144 dpi gives a scale of 1.5, so the size hint is 27 by 465.
    return double(logicalDpiY()) / kDesignDpi;
}

QSize LedBarMeter::sizeHint() const {
    return {int(std::lround(kDesignWidth * scale())), int(std::lround(kDesignHeight * scale()))};
}

QSize LedBarMeter::minimumSizeHint() const {
    return {int(std::lround(kDesignWidth * scale())), int(std::lround(kMinimumHeight * scale()))};
}

void LedBarMeter::set_range(double min, double max) {
    min_ = min;
    // A max not above min becomes min + 1, which keeps the division in cells_for away from zero.
    max_ = max > min ? max : min + 1;
    update();
}

void LedBarMeter::set_cells(int cells) {
    // At least one cell, so painting and cell_colour never divide by zero.
    cells_ = std::max(1, cells);
    update();
}

void LedBarMeter::set_colour_steps(std::vector<ColourStep> steps) {
    // Sorting by from lets cell_colour keep the last step whose start is at or below the cell.
    std::sort(steps.begin(), steps.end(),
              [](const ColourStep& a, const ColourStep& b) { return a.from < b.from; });
    steps_ = std::move(steps);
    update();
}

void LedBarMeter::set_value(double value) {
    // Ten times a second per meter: repainted only when a cell changes.
    const int lit = lit_cells(), peak = cells_for(peak_);
    value_ = std::clamp(value, min_, max_);
    // A new high or an old peak is held from now on.
    if (value_ >= peak_ || !peak_age_.isValid() || peak_age_.elapsed() >= peak_hold_ms_) {
        peak_ = value_;
        peak_age_.start();
        peak_drop_.start(peak_hold_ms_);
    }
    if (lit_cells() != lit || cells_for(peak_) != peak) update();
}

void LedBarMeter::set_minimum() {
    value_ = peak_ = min_;
    peak_age_.invalidate();
    peak_drop_.stop();
    update();
}

int LedBarMeter::cells_for(double value) const {
    // Example: range 0..100, 20 cells, value 37 gives 7.4, so 7 cells. Clamped values stay within
    // 0..cells_.
    return int(std::lround((value - min_) / (max_ - min_) * cells_));
}

int LedBarMeter::lit_cells() const {
    return cells_for(value_);
}

QColor LedBarMeter::cell_colour(int cell) const {
    // Colour is chosen at the cell's centre. Example: 0..100 with 10 cells puts cell 3 at 35. A
    // centre below every step takes the first step's colour.
    const double at = min_ + (cell + 0.5) * (max_ - min_) / cells_;
    QColor c = steps_.empty() ? kDefaultColour : steps_.front().colour;
    for (const ColourStep& s : steps_)
        if (at >= s.from) c = s.colour;
    return c;
}

void LedBarMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double pitch = area.height() / cells_;
    // Cells are separated by a dark line once they are tall enough.
    const double gap = pitch >= 3 ? 1 : 0;
    const int lit = lit_cells();
    // The peak's cell count minus one is its index, so a peak at the minimum gives -1 and lights
    // no cell.
    const int peak_cell = cells_for(peak_) - 1;
    for (int k = 0; k < cells_; ++k) {
        const QRectF cell(area.left(), area.bottom() - (k + 1) * pitch, area.width(), pitch - gap);
        QColor c = cell_colour(k);
        if (k >= lit && k != peak_cell) c = c.darker(500);
        p.fillRect(cell, c);
    }
}

}  // namespace zentrio::frontend
