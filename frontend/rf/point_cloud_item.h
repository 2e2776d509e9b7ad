#pragma once
// The constellation's points painted in one pass over a chart's plot area.
// A scatter series makes one graphics item per point, which at thousands
// of points per redraw stalls the main thread for a tenth of a second.
#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QPointF>

class QChart;
class QValueAxis;

namespace zentrio::frontend {

class PointCloudItem final : public QGraphicsItem {
  public:
    // A child of `chart`, placed in value coordinates by its two axes.
    PointCloudItem(QChart* chart, QValueAxis* x, QValueAxis* y, QColor colour, qreal size);

    void set_points(QList<QPointF> points);
    void clear() { set_points({}); }
    int count() const { return int(points_.size()); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QChart* chart_;
    QValueAxis* x_;
    QValueAxis* y_;
    QColor colour_;
    qreal size_;
    QList<QPointF> points_;
};

}  // namespace zentrio::frontend
