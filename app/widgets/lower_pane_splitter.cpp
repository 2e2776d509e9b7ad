/*
 * The splitter keeps its lower pane at a wanted height, taken from the last handle drag or
 * set_lower_height, or else from the first layout. On each resize, fit asks lists_panel_height for
 * the actual lower height given the wanted height, the total and the pane's minimum, and gives the
 * rest to the upper pane.
 */
#include "app/widgets/lower_pane_splitter.h"

#include "app/layouts/layout_rules.h"

namespace zentrio {

LowerPaneSplitter::LowerPaneSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    // Only a drag of the handle says what the user wants.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        if (count() == 2) wanted_ = sizes().at(1);
    });
}

void LowerPaneSplitter::set_lower_height(int height) {
    wanted_ = height;
    const QList<int> now = sizes();
    if (now.size() != 2) return;
    const int total = now[0] + now[1];
    // The height is applied only when it is not negative and is less than the total; otherwise it
    // is stored for the next fit.
    if (total > height && height >= 0) setSizes({total - height, height});
}

void LowerPaneSplitter::resizeEvent(QResizeEvent* e) {
    QSplitter::resizeEvent(e);
    fit();
}

void LowerPaneSplitter::fit() {
    const QList<int> now = sizes();
    if (now.size() != 2) return;
    const int total = now[0] + now[1];
    if (total <= 0) return;
    if (wanted_ < 0) wanted_ = now[1];
    // The larger of the pane's minimum size hint and its minimum size.
    const int least = widget(1)->minimumSizeHint().expandedTo(widget(1)->minimumSize()).height();
    const int lower = lists_panel_height(wanted_, total, least);
    if (lower != now[1]) setSizes({total - lower, lower});
}

}  // namespace zentrio
