/*
 * Draws the brand mark, a ring around three rounded bars, with every size taken as a fraction of
 * the target rectangle so it scales to any size. `paint_logo` puts that mark at the right end of
 * its rectangle with the name right-aligned beside it. `paint_logo` saves and restores the
 * painter; `draw_mark` does not, and leaves the pen empty and the brush set to the bar colour.
 */
#include "app/widgets/brand_mark.h"

#include <QFont>
#include <QFontMetricsF>
#include <array>

namespace zentrio {

namespace {
const QColor kRing(0x1f, 0x5f, 0xbf);
const QColor kInk(0x0d, 0x2b, 0x52);
}  // namespace

void draw_mark(QPainter& p, const QRectF& r, const QColor& ring, const QColor& bars) {
    // The pen is 8% of the width and centred on the ring's path, so the 6% inset keeps it inside
    // `r`. At width 100 the pen is 8 wide and its outer edge sits at 2.
    p.setPen(QPen(ring, r.width() * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(
        r.adjusted(r.width() * 0.06, r.height() * 0.06, -r.width() * 0.06, -r.height() * 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(bars);
    const double w = r.width() * 0.12;
    const std::array<double, 3> h{0.25, 0.42, 0.58};
    for (size_t i = 0; i < h.size(); ++i) {
        // The bars step 17% apart from 28%, and all end at 76% of the height. At 100 px the third
        // bar has x 62, top 18 and height 58.
        const double x = r.left() + r.width() * (0.28 + 0.17 * static_cast<double>(i));
        const double top = r.top() + r.height() * (0.76 - h[i]);
        p.drawRoundedRect(QRectF(x, top, w, r.height() * h[i]), w * 0.3, w * 0.3);
    }
}

void paint_logo(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double h = r.height();
    // The mark is a square of the full height, flush with the right edge.
    const QRectF mark(r.right() - h, r.top(), h, h);
    draw_mark(p, mark, kRing, kInk);
    // The name to the left of the mark, as tall as the room allows.
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    // At least 1 px, so a tiny rectangle still gives a valid font size.
    f.setPixelSize(std::max(1, int(h * 0.62)));
    p.setFont(f);
    p.setPen(kInk);
    // The text box stops 15% of the height short of the mark; right alignment keeps the name next
    // to it.
    p.drawText(QRectF(r.left(), r.top(), r.width() - h - h * 0.15, h),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Zentrio"));
    p.restore();
}

}  // namespace zentrio
