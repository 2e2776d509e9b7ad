#pragma once
// What a test can tell of a window's picture without eyes: the size it was
// drawn at, and whether anything at all was drawn on it.
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace zentrio::test {

inline QSize picture_size(const QPixmap& picture) {
    return picture.deviceIndependentSize().toSize();
}

// One colour from corner to corner: nothing was drawn.
inline bool is_blank(const QPixmap& picture) {
    const QImage image = picture.toImage();
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

}  // namespace zentrio::test
