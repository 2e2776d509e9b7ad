#include "frontend/rf/point_cloud_item.h"

#include <QChart>
#include <QPainter>
#include <QValueAxis>
#include <vector>

namespace zentrio::frontend {

namespace {
// Above the plot area, the grid lines and every series.
constexpr qreal kAboveSeries = 1000;
}  // namespace

PointCloudItem::PointCloudItem(QChart* chart, QValueAxis* x, QValueAxis* y, QColor colour,
                               qreal size)
    : QGraphicsItem(chart), chart_(chart), x_(x), y_(y), colour_(colour), size_(size) {
    setZValue(kAboveSeries);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] { prepareGeometryChange(); });
}

void PointCloudItem::set_points(QList<QPointF> points) {
    points_ = std::move(points);
    update();
}

QRectF PointCloudItem::boundingRect() const {
    return chart_->plotArea();
}

void PointCloudItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    const qreal dx = x_->max() - x_->min(), dy = y_->max() - y_->min();
    if (points_.isEmpty() || area.isEmpty() || dx <= 0 || dy <= 0) return;
    const qreal sx = area.width() / dx, sy = area.height() / dy, half = size_ / 2;
    std::vector<QRectF> cells;
    cells.reserve(size_t(points_.size()));
    for (const QPointF& p : points_) {
        const qreal x = area.left() + (p.x() - x_->min()) * sx;
        const qreal y = area.bottom() - (p.y() - y_->min()) * sy;
        cells.emplace_back(x - half, y - half, size_, size_);
    }
    painter->save();
    painter->setClipRect(area);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour_);
    painter->drawRects(cells.data(), int(cells.size()));
    painter->restore();
}

}  // namespace zentrio::frontend
