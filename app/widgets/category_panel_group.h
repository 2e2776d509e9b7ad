#pragma once
// Stacked collapsible panels with a header each; exactly one is open and
// takes the room the closed headers leave.
#include <QWidget>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace zentrio {

class CategoryPanelGroup : public QWidget {
    Q_OBJECT
  public:
    explicit CategoryPanelGroup(QWidget* parent = nullptr);

    // Adds a panel; returns its body, where the content goes.
    QWidget* add_panel(const QString& object_name, const QString& caption);
    int count() const { return static_cast<int>(panels_.size()); }
    int open_index() const { return open_; }
    QString caption(int i) const;
    QWidget* body(int i) const { return panels_[static_cast<size_t>(i)].body; }
    QWidget* panel(int i) const { return panels_[static_cast<size_t>(i)].frame; }
    // Opens panel i and closes the others. Clicking the open one's header
    // keeps it open: one panel is always shown.
    void expand(int i);
    // Height of every panel's header (the layouts set it for their size).
    void set_header_height(int height);
    int header_height() const;

  signals:
    void expanded(int index);

  private:
    struct Panel {
        QWidget* frame;
        QToolButton* header;
        QWidget* body;
    };
    QVBoxLayout* layout_;
    std::vector<Panel> panels_;
    int open_ = -1;
};

}  // namespace zentrio
