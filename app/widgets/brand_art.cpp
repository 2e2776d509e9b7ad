/*
 * Draws the product's pictures with QPainter: the splash or About background, the small status
 * pictures of the RF source box, and the logo widget of the button panel. `splash_layout` holds
 * the fixed places that both `splash_picture` and `splash_art_rects` read, so the rectangles
 * reported are where the artwork lands only when both calls get the same size and `about` flag.
 * Every mark is drawn by `draw_mark`.
 */
#include "app/widgets/brand_art.h"

#include "app/widgets/brand_mark.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace zentrio {

namespace {

// The splash artwork's places, for a picture of `size`.
struct SplashLayout {
    // Box the mark is fitted into.
    QRectF mark;
    QRectF name;
    QRectF subtitle;
    // Baseline of the wave, and how far it swings above and below it.
    double wave_y;
    double wave_amplitude;
};

const QString kName = QStringLiteral("Zentrio");
const QString kSubtitle = QStringLiteral("DVB transport stream and RF analyser");

QFont name_font() {
    return QFont(QStringLiteral("Sans Serif"), 30, QFont::Bold);
}

QFont subtitle_font() {
    return QFont(QStringLiteral("Sans Serif"), 10);
}

// Positions are fixed pixels; only the text boxes' widths follow the picture. For example, 480×300
// gives a name box 340 wide and a wave baseline at y 216.
SplashLayout splash_layout(const QSize& size) {
    return {QRectF(32, 44, 76, 76), QRectF(124, 44, size.width() - 140, 50),
            QRectF(126, 94, size.width() - 140, 24), size.height() * 0.72, 10};
}

}  // namespace

std::vector<QRect> splash_art_rects(const QSize& size, bool about) {
    const SplashLayout l = splash_layout(size);
    // The texts' own extent, not the boxes they are drawn left-aligned in.
    auto text_rect = [](const QRectF& box, const QFont& font, const QString& text) {
        const QFontMetricsF fm(font);
        // The text is centred on the box's middle, as `AlignVCenter` draws it, and is as wide as
        // its advance rather than the box.
        const double h = fm.height();
        return QRectF(box.left(), box.center().y() - h / 2, fm.horizontalAdvance(text), h)
            .toAlignedRect();
    };
    std::vector<QRect> out{l.mark.toAlignedRect(), text_rect(l.name, name_font(), kName),
                           text_rect(l.subtitle, subtitle_font(), kSubtitle)};
    if (!about) {
        // The band covers the curve's full swing plus 2 px for the 2 px pen.
        const double half = l.wave_amplitude + 2;
        out.push_back(QRectF(0, l.wave_y - half, size.width(), 2 * half).toAlignedRect());
    }
    return out;
}

QPixmap splash_picture(const QSize& size, bool about) {
    const SplashLayout l = splash_layout(size);
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x0d, 0x2b, 0x52));
    g.setColorAt(1, QColor(0x05, 0x12, 0x26));
    p.fillRect(pm.rect(), g);
    if (!about) {
        // Faint waveform across the lower half, between the name and the progress.
        QPainterPath wave;
        // Points every 4 px. The slow sine scales the fast one, so y stays within wave_y ±
        // amplitude and equals wave_y at x 0.
        for (int x = 0; x <= size.width(); x += 4) {
            const double y = l.wave_y + std::sin(x / 23.0) * l.wave_amplitude * std::sin(x / 97.0);
            // The first point starts the path; the rest extend it.
            if (x == 0)
                wave.moveTo(x, y);
            else
                wave.lineTo(x, y);
        }
        // Alpha 90 of 255 keeps the wave faint under the text.
        p.setPen(QPen(QColor(0x3f, 0x8c, 0xd8, 90), 2));
        p.drawPath(wave);
    }
    // Drawn after the background and wave so the mark and texts sit on top.
    draw_mark(p, l.mark, QColor(0x5a, 0xb0, 0xff), QColor(0xff, 0xff, 0xff));
    p.setFont(name_font());
    p.setPen(Qt::white);
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, kName);
    p.setFont(subtitle_font());
    p.setPen(QColor(0xb8, 0xd4, 0xf0));
    p.drawText(l.subtitle, Qt::AlignLeft | Qt::AlignVCenter, kSubtitle);
    return pm;
}

QPixmap source_picture(int image, int size) {
    QPixmap pm(size, size);
    // A transparent fill leaves only the mark visible.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    static const std::array<QColor, 3> kColours{QColor(0x2e, 0xa0, 0x43), QColor(0xe0, 0xa0, 0x10),
                                                QColor(0x9a, 0xa0, 0xa8)};
    // Out-of-range values take the nearest colour: -1 gives the first, 5 the last.
    const QColor c = kColours[static_cast<size_t>(std::clamp(image, 0, 2))];
    draw_mark(p, QRectF(0, 0, size, size), c, c);
    return pm;
}

// The minimum is a square of the hint's height, 56×56, so a layout can narrow it down to the mark.
LogoWidget::LogoWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LogoImage"));
    // Squeezed, it shows the mark alone.
    setMinimumSize(sizeHint().height(), sizeHint().height());
}

void LogoWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark is square, 80% of the height, 4 px from the left and centred vertically. A height
    // of 56 gives 44.8 px with its top at 5.6.
    const double h = height() * 0.8;
    const QRectF mark(4, (height() - h) / 2, h, h);
    draw_mark(p, mark, QColor(0x1f, 0x5f, 0xbf), QColor(0x0d, 0x2b, 0x52));
    // Squeezed by a narrow window: the mark alone rather than a cut name.
    if (width() < sizeHint().width()) return;
    // Starts from the widget's font, so its family follows the style; only size and weight are
    // set.
    QFont f = font();
    f.setPointSizeF(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x0d, 0x2b, 0x52));
    // The name box begins 8 px right of the mark and takes the rest of the width.
    p.drawText(QRectF(mark.right() + 8, 0, width() - mark.right() - 8, height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Zentrio"));
}

}  // namespace zentrio
