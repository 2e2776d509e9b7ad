#pragma once

#include <QObject>

class QEvent;
class QTimer;
class QTreeView;

namespace zentrio {

// Keeps a one-column tree at least as wide as the lines in sight, so a long
// field line scrolls sideways instead of ending in "…". Only the rows in
// sight are measured: a live tree of thousands of rows would cost a measure
// of every row at each update.
class TreeWidthFitter : public QObject {
    Q_OBJECT
  public:
    explicit TreeWidthFitter(QTreeView* tree);

    // Fits the column now; the fitter calls it itself after scrolls,
    // expands, resizes and changes of the tree's model (set before the fitter).
    void fit();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fit_soon(bool may_shrink);

    QTreeView* tree_;
    QTimer* pending_;
    bool may_shrink_ = true;
};

}  // namespace zentrio
