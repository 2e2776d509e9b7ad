#pragma once
// The four TR 101 290 lists side by side: picture, indicator text, count;
// row 0 of each list is its header with the sum of the rows below. The
// rows are the monitor's list model; the widget shows whatever it changed.
// A window too narrow for the four whole lists scrolls them sideways.
#include <QIcon>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "analysis/etr/etr_monitor.h"

class QTreeWidget;
class QMenu;

namespace zentrio {

class EtrListsWidget : public QWidget {
    Q_OBJECT
  public:
    // Shows `model` (and takes its change notice); the counters are what
    // a refresh reads and a reset zeroes.
    EtrListsWidget(EtrListModel& model, EtrCounters& counters, QWidget* parent = nullptr);
    ~EtrListsWidget() override;

    // Every row to "0" with picture 0 (active) or 2; counters zeroed; the
    // "Reset" popup offered only while active.
    void reset_etr_lists(bool active);
    // Refreshes list (n mod 4) from the counters while the display is enabled.
    void refresh_list(int n);

    QTreeWidget* list(size_t i) const { return lists_[i]; }
    QString count_text(size_t list, size_t row) const;
    EtrImage image(size_t list, size_t row) const;
    bool reset_offered() const { return model_.reset_menu_enabled(); }
    // The popup's "Reset" item, as a click on it.
    void trigger_reset();

  signals:
    // "Reset" chosen: the owner resets the EIT assembly, then the lists.
    void resetRequested();

  protected:
    void changeEvent(QEvent* e) override;

  private:
    // A list's least width: its picture, its longest name whole, its count
    // and its scroll bar when it has one.
    void fit_width(QTreeWidget* t);
    void show_list(int list);
    void show_popup(const QPoint& global);

    EtrListModel& model_;
    EtrCounters& counters_;
    std::array<QTreeWidget*, 4> lists_{};
    std::array<QIcon, 3> icons_;
};

// The three row pictures (0 no error, 1 error, 2 inactive), drawn in code.
QIcon etr_image_icon(EtrImage img, int size = 16);

}  // namespace zentrio
