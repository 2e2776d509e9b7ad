#pragma once
// The product's pictures, drawn in code: the logo of the button panel and
// the splash background.
#include <QPixmap>
#include <QWidget>

namespace zentrio {

QPixmap splash_picture(const QSize& size);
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
