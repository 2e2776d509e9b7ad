#pragma once
// The panel the TV picture is drawn into: the picture centred with its
// display aspect ratio, DVB subtitles over it, and a line of text in its
// place when there is no picture.
#include <QWidget>
#include <memory>

#include "output/tv/tv_player.h"

namespace zentrio {

class VideoPanel : public QWidget {
    Q_OBJECT
  public:
    explicit VideoPanel(QWidget* parent = nullptr);

    void set_picture(std::shared_ptr<const VideoPicture> picture);
    void set_subtitle(std::shared_ptr<const SubtitlePicture> subtitle);
    // Shown instead of the picture; empty while pictures play.
    void set_caption(const QString& caption);
    void clear();
    const QString& caption() const { return caption_; }
    bool has_picture() const { return picture_ != nullptr; }
    // The size pictures should be made at, in device pixels.
    QSize picture_room() const;

  signals:
    void doubleClicked();
    void escapePressed();
    void spacePressed();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    std::shared_ptr<const VideoPicture> picture_;
    std::shared_ptr<const SubtitlePicture> subtitle_;
    QString caption_;
};

}  // namespace zentrio
