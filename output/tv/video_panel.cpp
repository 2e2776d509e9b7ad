/*
 * Draws whatever the TV window last handed it: the picture at its own device-pixel size, centred
 * on black, with subtitle regions scaled from their canvas onto it, or a caption in its place. The
 * setters only store and schedule a repaint. picture_room() gives the device-pixel size the
 * pictures are expected in. Keys and double clicks go out as signals.
 */
#include "output/tv/video_panel.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

namespace zentrio {

VideoPanel::VideoPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VideoPanel"));
    // paintEvent() fills the whole panel black first, so Qt need not clear it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Focus is needed for keyPressEvent() to see Escape and Space.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 90);
}

void VideoPanel::set_picture(std::shared_ptr<const VideoPicture> picture) {
    picture_ = std::move(picture);
    update();
}

void VideoPanel::set_subtitle(std::shared_ptr<const SubtitlePicture> subtitle) {
    // Compares pointers only: the same subtitle handed in again costs no repaint.
    if (subtitle == subtitle_) return;
    subtitle_ = std::move(subtitle);
    update();
}

void VideoPanel::set_caption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void VideoPanel::clear() {
    picture_.reset();
    subtitle_.reset();
    update();
}

QSize VideoPanel::picture_room() const {
    const qreal ratio = devicePixelRatioF();
    // An 800x450 panel at ratio 1.5 gives 1200x675.
    return QSize(int(width() * ratio), int(height() * ratio));
}

void VideoPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // A non-empty caption hides any picture still held.
    if (picture_ && caption_.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        // The QImage wraps the pixels without a copy, with 4 bytes a pixel per row; picture_ keeps
        // them alive while they are drawn.
        QImage image(reinterpret_cast<const uchar*>(picture_->pixels.data()), picture_->width,
                     picture_->height, picture_->width * 4, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        // Dividing by the ratio draws one picture pixel per device pixel: 1200x675 at 1.5 fills
        // 800x450.
        const QSizeF size(picture_->width / ratio, picture_->height / ratio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                            size);
        p.drawImage(target, image);
        if (subtitle_) {
            // The factors map canvas to picture: a 720x576 canvas on an 800x450 target gives 1.11
            // across, so a region at x 72 lands 80 along.
            const qreal sx = target.width() / subtitle_->canvas_width;
            const qreal sy = target.height() / subtitle_->canvas_height;
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const auto& r : subtitle_->regions) {
                const QImage region(reinterpret_cast<const uchar*>(r.argb.data()), r.width,
                                    r.height, r.width * 4, QImage::Format_ARGB32);
                p.drawImage(QRectF(target.x() + r.x * sx, target.y() + r.y * sy, r.width * sx,
                                   r.height * sy),
                            region);
            }
        }
        return;
    }
    if (!caption_.isEmpty()) {
        p.setPen(QColor(220, 220, 220));
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, caption_);
    }
}

void VideoPanel::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

void VideoPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        emit escapePressed();
    } else if (e->key() == Qt::Key_Space) {
        emit spacePressed();
    } else {
        // Other keys go to the base class, which passes them on to the parent.
        QWidget::keyPressEvent(e);
    }
}

}  // namespace zentrio
