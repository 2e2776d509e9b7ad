#pragma once
// A vertical splitter of two panes whose lower pane keeps the height it was
// given (by a drag of the handle or by set_lower_height) while the splitter
// is resized, within the lists panel's share of a short window; the upper
// pane takes the rest.
#include <QSplitter>

namespace zentrio {

class LowerPaneSplitter : public QSplitter {
    Q_OBJECT
  public:
    explicit LowerPaneSplitter(QWidget* parent = nullptr);

    // The lower pane's height from now on; applied as given.
    void set_lower_height(int height);
    int wanted_lower_height() const { return wanted_; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void fit();

    int wanted_ = -1;  // -1: what the first layout gives it
};

}  // namespace zentrio
