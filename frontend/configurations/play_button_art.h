#pragma once
// The two pictures of the blinking PLAY button, drawn rather than loaded:
// "play-40-green" (white arrow on a green disc) and "play-40-inv" (green
// arrow on a white disc with a green ring).
#include <QIcon>
#include <QPixmap>

namespace zentrio::frontend {

enum class PlayPicture { Green, Inverted };

QPixmap play_picture(PlayPicture picture, int size = 40, qreal device_pixel_ratio = 1.0);
QIcon play_icon(PlayPicture picture);

// Style of the button in each phase: bevel and fill alternate with the picture.
QString play_button_style(PlayPicture picture);

}  // namespace zentrio::frontend
