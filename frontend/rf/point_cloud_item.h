#pragma once
// The constellation's points painted in one pass over a chart's plot area.
// A scatter series makes one graphics item per point, which at thousands
// of points per redraw stalls the main thread for a tenth of a second.
// The points are set into one image over a copy of the grid drawn once, made
// again only when they or the plot area changed, so a repaint is one blit.
#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <vector>

class QChart;
class QValueAxis;

namespace zentrio::frontend {

class PointCloudItem final : public QGraphicsItem {
  public:
    // A child of `chart`, placed in value coordinates by its two axes.
    PointCloudItem(QChart* chart, QValueAxis* x, QValueAxis* y, QColor colour, qreal size);

    void set_points(QList<QPointF> points);
    void clear() { set_points({}); }
    // Dotted lines at plus and minus each value on both axes, behind the points.
    void set_grid(std::vector<double> values, QColor colour);
    int count() const { return int(points_.size()); }
    // How often the image was made, for tests of when it is not.
    int renders() const { return renders_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void repaint_plot_area();
    void render(const QRectF& area, qreal ratio);
    void render_grid(int w, int h, qreal sx, qreal sy, qreal ratio);

    QChart* chart_;
    QValueAxis* x_;
    QValueAxis* y_;
    QColor colour_;
    qreal size_;
    QList<QPointF> points_;
    std::vector<double> grid_;
    QColor grid_colour_;
    QImage grid_image_;
    bool grid_stale_ = true;
    QImage image_;
    QRectF image_area_;
    qreal image_ratio_ = 0;
    bool stale_ = true;
    int renders_ = 0;
};

}  // namespace zentrio::frontend
