/*
 * Draws the two PLAY button pictures with QPainter at a given logical size and pixel ratio. It
 * packs 1x and 2x copies of a picture into one icon and gives each picture a matching style sheet.
 * Green draws a filled disc with a white arrow; Inverted draws a white disc with a ring and an
 * arrow in kGreen.
 */
#include "frontend/configurations/play_button_art.h"

#include <QPainter>
#include <QPainterPath>

namespace zentrio::frontend {
namespace {

const QColor kGreen(0x2D, 0xC4, 0x5E);
const QColor kDarkGreen(0x1E, 0x8A, 0x41);

}  // namespace

QPixmap play_picture(PlayPicture picture, int size, qreal device_pixel_ratio) {
    // The pixmap has size × ratio physical pixels, 80 by 80 for 40 at 2.0; after
    // setDevicePixelRatio, painting uses 40 logical units.
    QPixmap pixmap(int(size * device_pixel_ratio), int(size * device_pixel_ratio));
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool green = picture == PlayPicture::Green;
    // The ring is one sixteenth of the size, 2.5 at 40; the disc is inset by it, so the stroke
    // centred on its edge stays inside the pixmap.
    const qreal ring = size / 16.0;
    const QRectF disc(ring, ring, size - 2 * ring, size - 2 * ring);
    p.setPen(QPen(green ? kDarkGreen : kGreen, ring));
    p.setBrush(green ? kGreen : QColor(Qt::white));
    p.drawEllipse(disc);

    // An arrow pointing right, its centre of mass on the disc's centre.
    const qreal c = size / 2.0;
    // The vertices lie at x = c - w/3, c + 2w/3 and c - w/3, whose mean is c; at size 40, h is
    // 16.8 and w is about 14.6.
    const qreal h = size * 0.42;
    const qreal w = h * 0.87;
    QPainterPath arrow;
    arrow.moveTo(c - w / 3, c - h / 2);
    arrow.lineTo(c + 2 * w / 3, c);
    arrow.lineTo(c - w / 3, c + h / 2);
    arrow.closeSubpath();
    p.setPen(QPen(green ? QColor(Qt::white) : kGreen, ring / 2, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(green ? QColor(Qt::white) : kGreen);
    p.drawPath(arrow);
    return pixmap;
}

QIcon play_icon(PlayPicture picture) {
    QIcon icon;
    // Qt picks the 1x or 2x pixmap to suit the screen's pixel ratio.
    icon.addPixmap(play_picture(picture, 40, 1.0));
    icon.addPixmap(play_picture(picture, 40, 2.0));
    return icon;
}

QString play_button_style(PlayPicture picture) {
    if (picture == PlayPicture::Green)
        return "QPushButton { background-color: #F4F4F4; border: 2px outset #B8B8B8;"
               " border-radius: 4px; padding: 6px 12px; font-weight: bold; }"
               "QPushButton:disabled { color: #909090; background-color: #E4E4E4; }";
    return "QPushButton { background-color: #D8F5E2; border: 2px inset #2DC45E;"
           " border-radius: 4px; padding: 6px 12px; font-weight: bold; color: #1E8A41; }"
           "QPushButton:disabled { color: #909090; background-color: #E4E4E4; }";
}

}  // namespace zentrio::frontend
