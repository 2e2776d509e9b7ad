/*
 * Draws the tree's node icons on demand. Each painter draws one 16 px picture. kPictures maps an
 * image index to its painter, and icon() paints the picture once on a transparent pixmap and
 * caches it by index. An index missing from the table yields a null icon, which is not cached.
 */
#include "app/widgets/tree_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zentrio {

namespace {

constexpr int kSize = 16;

// Round caps and joins soften line ends at this small size.
QPen Pen(const QColor& c, qreal w = 1.2) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Television(QPainter& p) {
    p.setPen(Pen(QColor(0x1f, 0x3f, 0x6f)));
    p.setBrush(QColor(0x4d, 0x8f, 0xd9));
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1.5, 1.5);
    p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
}

void Radio(QPainter& p) {
    p.setPen(Pen(QColor(0x5a, 0x3a, 0x10)));
    p.setBrush(QColor(0xe0, 0x9a, 0x3c));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 9), 1.5, 1.5);
    p.drawLine(QPointF(4, 5.5), QPointF(12, 1));
    p.setBrush(QColor(0x5a, 0x3a, 0x10));
    p.drawEllipse(QPointF(5.5, 10), 2.2, 2.2);
    // Three short lines, at y = 8, 10 and 12.
    for (int y = 8; y <= 12; y += 2) p.drawLine(QPointF(9.5, y), QPointF(12.5, y));
}

void DataService(QPainter& p) {
    p.setPen(Pen(QColor(0x2e, 0x5e, 0x2e)));
    p.setBrush(QColor(0x7c, 0xc2, 0x6c));
    p.drawRect(QRectF(2.5, 4, 11, 9));
    p.drawEllipse(QRectF(2.5, 1.5, 11, 5));
    // Qt arc angles are in sixteenths of a degree: this draws the lower half, starting at 180
    // degrees and sweeping 180.
    p.drawArc(QRectF(2.5, 10.5, 11, 5), 180 * 16, 180 * 16);
}

void OtherService(QPainter& p) {
    p.setPen(Pen(QColor(0x55, 0x5f, 0x6a)));
    p.setBrush(QColor(0xb8, 0xc2, 0xcc));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
}

void Video(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x36, 0x40));
    p.drawRect(QRectF(1, 3, 14, 10));
    p.setBrush(Qt::white);
    // x = 2, 5, 8, 11, 14 gives five squares along the top and five along the bottom.
    for (int x = 2; x < 15; x += 3) {
        p.drawRect(QRectF(x, 4, 1.5, 1.5));
        p.drawRect(QRectF(x, 10.5, 1.5, 1.5));
    }
    p.setBrush(QColor(0x6f, 0xb3, 0xf2));
    p.drawRect(QRectF(3, 6.5, 10, 3));
}

void Audio(QPainter& p) {
    p.setPen(Pen(QColor(0x7a, 0x2a, 0x8a), 1.5));
    p.setBrush(QColor(0x7a, 0x2a, 0x8a));
    p.drawEllipse(QPointF(5, 12.5), 2.3, 1.8);
    p.drawEllipse(QPointF(12, 11), 2.3, 1.8);
    p.drawLine(QPointF(7, 12.5), QPointF(7, 3));
    p.drawLine(QPointF(14, 11), QPointF(14, 1.5));
    p.drawLine(QPointF(7, 3), QPointF(14, 1.5));
}

void Table(QPainter& p) {
    p.setPen(Pen(QColor(0x6a, 0x4a, 0x1a), 1.0));
    p.setBrush(QColor(0xfb, 0xf0, 0xd0));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12, 2.5), QColor(0xe0, 0xa8, 0x40));
    // y = 8 and 10.5 give two lines; 13 fails the bound.
    for (qreal y = 8; y < 13; y += 2.5) p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    p.drawLine(QPointF(6, 5.5), QPointF(6, 13.5));
}

void Data(QPainter& p) {
    p.setPen(Pen(QColor(0x2e, 0x5e, 0x2e), 1.0));
    p.setBrush(QColor(0xe4, 0xf4, 0xe0));
    p.drawRect(QRectF(3.5, 1.5, 10, 13));
    QFont f = p.font();
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(3.5, 2, 10, 6), Qt::AlignCenter, QStringLiteral("01"));
    p.drawText(QRectF(3.5, 8, 10, 6), Qt::AlignCenter, QStringLiteral("10"));
}

void Private(QPainter& p) {
    p.setPen(Pen(QColor(0x70, 0x20, 0x20)));
    p.setBrush(Qt::NoBrush);
    // An upper half arc, from 0 to 180 degrees.
    p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    p.setBrush(QColor(0xd0, 0x50, 0x40));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1, 1);
}

void Stream(QPainter& p) {
    p.setPen(Pen(QColor(0x1f, 0x6f, 0x8f), 1.6));
    p.setBrush(Qt::NoBrush);
    for (qreal y : {4.0, 8.0, 12.0}) {
        QPainterPath wave(QPointF(1.5, y));
        // Runs from x = 1.5 to 14.5, with control points 3 px above and below the baseline.
        wave.cubicTo(QPointF(5, y - 3), QPointF(8, y + 3), QPointF(14.5, y));
        p.drawPath(wave);
    }
}

void Pid(QPainter& p) {
    p.setPen(Pen(QColor(0x40, 0x4a, 0x56), 1.0));
    p.setBrush(QColor(0xdd, 0xe5, 0xee));
    QPainterPath tag;
    tag.moveTo(1.5, 4.5);
    tag.lineTo(11, 4.5);
    tag.lineTo(14.5, 8);
    tag.lineTo(11, 11.5);
    tag.lineTo(1.5, 11.5);
    tag.closeSubpath();
    p.drawPath(tag);
    p.setBrush(QColor(0x40, 0x4a, 0x56));
    p.drawEllipse(QPointF(11, 8), 1.1, 1.1);
}

using Painter = void (*)(QPainter&);
struct Picture {
    int index;
    Painter paint;
};
// Indexes 11 and below 3 have no entry here.
constexpr Picture kPictures[] = {
    {3, Television}, {4, Pid},           {5, Audio},  {6, Table},   {7, Data},        {8, Private},
    {9, Radio},      {10, OtherService}, {12, Video}, {13, Stream}, {14, DataService}};

}  // namespace

QIcon TreeImageList::icon(int index) {
    // A cached icon is returned without drawing it again.
    if (const auto it = icons_.find(index); it != icons_.end()) return it->second;
    for (const Picture& pic : kPictures) {
        if (pic.index != index) continue;
        QPixmap pixmap(kSize, kSize);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        pic.paint(p);
        // Ends painting before the pixmap is copied into the icon.
        p.end();
        return icons_.emplace(index, QIcon(pixmap)).first->second;
    }
    return {};
}

}  // namespace zentrio
