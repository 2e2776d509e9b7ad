#pragma once
// The product's pictures, drawn in code: the logo of the button panel and
// the splash background.
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <vector>

namespace zentrio {

// The splash background; the About box (`about`) leaves out the wave, whose
// band the contact lines and the version fill there.
QPixmap splash_picture(const QSize& size, bool about = false);
// Where that picture draws its artwork (the mark, the name, the subtitle and
// the wave): the texts laid over it stay clear of these.
std::vector<QRect> splash_art_rects(const QSize& size, bool about);
// A small status picture of the RF source box: 0 locked, 1 searching, 2 idle.
QPixmap source_picture(int image, int size = 28);

class LogoWidget : public QWidget {
  public:
    explicit LogoWidget(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {190, 56}; }

  protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace zentrio
