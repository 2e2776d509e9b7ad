/*
 * Paints a chart's point cloud as one cached image over its plot area, on top of the chart's
 * series. The constructor marks the cache stale when the plot area or either axis range changes.
 * set_points and set_grid mark it stale, and paint rebuilds it on the next repaint. render copies
 * the grid image, which is redrawn only when the grid or size changed, and fills a square of
 * device pixels for each point. set_points asks the views to repaint the plot area directly rather
 * than calling update().
 */
#include "frontend/rf/point_cloud_item.h"

#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPaintDevice>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zentrio::frontend {

namespace {
// Above the plot area, the grid lines and every series.
constexpr qreal kAboveSeries = 1000;
}  // namespace

PointCloudItem::PointCloudItem(QChart* chart, QValueAxis* x, QValueAxis* y, QColor colour,
                               qreal size)
    : QGraphicsItem(chart), chart_(chart), x_(x), y_(y), colour_(colour), size_(size) {
    setZValue(kAboveSeries);
    // boundingRect is the plot area, so a new area needs prepareGeometryChange before it is
    // reported.
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] {
        prepareGeometryChange();
        stale_ = grid_stale_ = true;
    });
    // A new range moves every point and line.
    for (QValueAxis* a : {x, y})
        QObject::connect(a, &QValueAxis::rangeChanged, chart, [this] {
            stale_ = grid_stale_ = true;
            update();
        });
}

void PointCloudItem::set_points(QList<QPointF> points) {
    points_ = std::move(points);
    stale_ = true;
    repaint_plot_area();
}

// New points change nothing the scene keeps: its views repaint the plot area
// at once, without the scene's pass over all the chart's items for what
// changed, which cost more than the blit itself.
void PointCloudItem::repaint_plot_area() {
    if (!scene()) return;
    // The area is widened by one pixel on each side to cover rounding when it is mapped to view
    // pixels.
    const QRectF area = mapRectToScene(boundingRect());
    for (QGraphicsView* view : scene()->views())
        view->viewport()->update(view->mapFromScene(area).boundingRect().adjusted(-1, -1, 1, 1));
}

void PointCloudItem::set_grid(std::vector<double> values, QColor colour) {
    grid_ = std::move(values);
    grid_colour_ = colour;
    stale_ = grid_stale_ = true;
    update();
}

QRectF PointCloudItem::boundingRect() const {
    return chart_->plotArea();
}

// Each point a square cell of whole device pixels, written straight into a
// copy of the grid: thousands of cells cost less than one path fill.
void PointCloudItem::render(const QRectF& area, qreal ratio) {
    ++renders_;
    stale_ = false;
    image_area_ = area;
    image_ratio_ = ratio;
    // Sizes are in device pixels, rounded up to cover the whole area.
    const int w = int(std::ceil(area.width() * ratio)), h = int(std::ceil(area.height() * ratio));
    const qreal dx = x_->max() - x_->min(), dy = y_->max() - y_->min();
    // An empty area or axis range leaves a null image, which paint skips.
    if (w <= 0 || h <= 0 || dx <= 0 || dy <= 0) {
        image_ = QImage();
        return;
    }
    // Example: a 400-wide area at ratio 2 gives w 800; axis -512..512 gives dx 1024, so sx is
    // 0.78125 pixels per unit.
    const qreal sx = w / dx, sy = h / dy;
    if (grid_stale_ || grid_image_.size() != QSize(w, h)) render_grid(w, h, sx, sy, ratio);
    if (image_.size() != grid_image_.size())
        image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // The raw copy needs both images to have the same size and format, which the two lines above
    // ensure.
    std::memcpy(image_.bits(), grid_image_.constBits(), size_t(grid_image_.sizeInBytes()));
    image_.setDevicePixelRatio(ratio);
    // Example: size 3 at ratio 2 gives 6-pixel cells, shifted by 3 so each point sits at the
    // centre.
    const int cell = std::max(1, int(std::lround(size_ * ratio)));
    const int half = cell / 2;
    const QRgb pixel = qPremultiply(colour_.rgba());
    for (const QPointF& p : points_) {
        const int cx = int(std::lround((p.x() - x_->min()) * sx)) - half;
        // Row 0 is the top of the image, so y is flipped against the axis minimum.
        const int cy = int(std::lround(h - (p.y() - y_->min()) * sy)) - half;
        // Cells are clipped to the image; the max in the fill keeps the range empty for cells
        // wholly off to one side.
        const int x0 = std::max(cx, 0), x1 = std::min(cx + cell, w);
        const int y0 = std::max(cy, 0), y1 = std::min(cy + cell, h);
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            std::fill(line + x0, line + std::max(x0, x1), pixel);
        }
    }
}

void PointCloudItem::render_grid(int w, int h, qreal sx, qreal sy, qreal ratio) {
    grid_stale_ = false;
    grid_image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    grid_image_.fill(Qt::transparent);
    if (grid_.empty()) return;
    QPainter p(&grid_image_);
    // The pen is at least one device pixel wide and rounded to whole pixels at higher ratios.
    p.setPen(QPen(grid_colour_, std::max<qreal>(1, std::round(ratio)), Qt::DotLine));
    for (double value : grid_) {
        for (double at : {-value, value}) {
            const qreal x = std::round((at - x_->min()) * sx);
            const qreal y = std::round(h - (at - y_->min()) * sy);
            p.drawLine(QPointF(x, 0), QPointF(x, h));
            p.drawLine(QPointF(0, y), QPointF(w, y));
        }
    }
}

void PointCloudItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    if (area.isEmpty()) return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
    // The image is made again only when it is stale or the area or pixel ratio differs from the
    // last render.
    if (stale_ || area != image_area_ || ratio != image_ratio_) render(area, ratio);
    if (!image_.isNull()) painter->drawImage(area.topLeft(), image_);
}

}  // namespace zentrio::frontend
