#include "frontend/rf/point_cloud_item.h"

#include <QChart>
#include <QPaintDevice>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace zentrio::frontend {

namespace {
// Above the plot area, the grid lines and every series.
constexpr qreal kAboveSeries = 1000;
}  // namespace

PointCloudItem::PointCloudItem(QChart* chart, QValueAxis* x, QValueAxis* y, QColor colour,
                               qreal size)
    : QGraphicsItem(chart), chart_(chart), x_(x), y_(y), colour_(colour), size_(size) {
    setZValue(kAboveSeries);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] {
        prepareGeometryChange();
        stale_ = true;
    });
    // A new range moves every point.
    for (QValueAxis* a : {x, y})
        QObject::connect(a, &QValueAxis::rangeChanged, chart, [this] {
            stale_ = true;
            update();
        });
}

void PointCloudItem::set_points(QList<QPointF> points) {
    points_ = std::move(points);
    stale_ = true;
    update();
}

QRectF PointCloudItem::boundingRect() const {
    return chart_->plotArea();
}

// Each point a square cell of whole device pixels, written straight into a
// transparent image: thousands of cells cost less than one path fill.
void PointCloudItem::render(const QRectF& area, qreal ratio) {
    ++renders_;
    stale_ = false;
    image_area_ = area;
    image_ratio_ = ratio;
    const int w = int(std::ceil(area.width() * ratio)), h = int(std::ceil(area.height() * ratio));
    if (image_.width() != w || image_.height() != h)
        image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    const qreal dx = x_->max() - x_->min(), dy = y_->max() - y_->min();
    if (points_.isEmpty() || w <= 0 || h <= 0 || dx <= 0 || dy <= 0) return;
    const qreal sx = area.width() * ratio / dx, sy = area.height() * ratio / dy;
    const int cell = std::max(1, int(std::lround(size_ * ratio)));
    const int half = cell / 2;
    const QRgb pixel = qPremultiply(colour_.rgba());
    for (const QPointF& p : points_) {
        const int cx = int(std::lround((p.x() - x_->min()) * sx)) - half;
        const int cy = int(std::lround(h - (p.y() - y_->min()) * sy)) - half;
        const int x0 = std::max(cx, 0), x1 = std::min(cx + cell, w);
        const int y0 = std::max(cy, 0), y1 = std::min(cy + cell, h);
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            std::fill(line + x0, line + std::max(x0, x1), pixel);
        }
    }
}

void PointCloudItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    if (area.isEmpty()) return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
    if (stale_ || area != image_area_ || ratio != image_ratio_) render(area, ratio);
    if (points_.isEmpty()) return;
    painter->drawImage(area.topLeft(), image_);
}

}  // namespace zentrio::frontend
