#pragma once
// The product's mark and logo drawn with a painter: on screen, on the
// splash and on every report page (a vector picture there).
#include <QColor>
#include <QPainter>
#include <QRectF>

namespace zentrio {

// Three rising bars inside a ring, a signal in a stream.
void draw_mark(QPainter& p, const QRectF& r, const QColor& ring, const QColor& bars);
// The mark with the name beside it, fitted into `r`.
void paint_logo(QPainter& p, const QRectF& r);

}  // namespace zentrio
