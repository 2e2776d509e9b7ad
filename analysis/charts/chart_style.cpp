/*
 * Shared look for the charts: a light theme with no animation, small fonts and the legend at the
 * bottom. Also provides a value-axis fit with 10% headroom, a conversion from 0xRRGGBB to QColor,
 * and the test that holds back drawing for charts on hidden pages.
 */
#include "analysis/charts/chart_style.h"

#include <QChart>
#include <QValueAxis>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zentrio {

void style_chart(QChart* chart) {
    chart->setTheme(QChart::ChartThemeLight);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundBrush(QColor(0xfb, 0xfc, 0xfe));
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    QFont f = chart->titleFont();
    f.setPointSizeF(9);
    f.setBold(true);
    chart->setTitleFont(f);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont lf = chart->legend()->font();
    lf.setPointSizeF(8);
    chart->legend()->setFont(lf);
}

void style_axis(QAbstractAxis* axis, const QString& title) {
    axis->setTitleText(title);
    QFont f = axis->labelsFont();
    f.setPointSizeF(8);
    axis->setLabelsFont(f);
    QFont tf = axis->titleFont();
    tf.setPointSizeF(8);
    tf.setBold(false);
    axis->setTitleFont(tf);
    axis->setGridLineColor(QColor(0xe3, 0xe6, 0xea));
}

void fit_value_axis(QValueAxis* axis, double lo, double hi) {
    // Bounds left infinite by an empty scan leave the axis unchanged.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    if (hi < lo) std::swap(lo, hi);
    const double span = hi - lo;
    // Example: lo 2 and hi 12 give span 10 and pad 1, so 1..13. With lo = hi = 5, pad is max(1,
    // 0.5) = 1, so 4..6.
    const double pad = span > 0 ? span * 0.1 : std::max(1.0, std::abs(hi) * 0.1);
    // Rates and repetitions never go below zero: no room is made there.
    axis->setRange(lo >= 0 ? std::max(0.0, lo - pad) : lo - pad, hi + pad);
    axis->applyNiceNumbers();
}

QColor colour_from_rgb(uint32_t rgb) {
    // Example: 0x800080 gives (128, 0, 128).
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool hidden_in_shown_window(const QWidget* w) {
    // A widget whose window is hidden too counts as not hidden, so it draws.
    return !w->isVisible() && w->window()->isVisible();
}

}  // namespace zentrio
