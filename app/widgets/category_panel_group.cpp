/*
 * Keeps a vertical stack of panels, each a header button over a body, with one body shown at a
 * time. Each header's click handler captures its panel's position in `panels_`, so positions stay
 * fixed once added. `open_` is -1 until the first `add_panel`, which opens that panel; later
 * panels arrive closed. `expand` sets every panel's visibility, arrow and stretch, and emits
 * `expanded` only when the open index changes.
 */
#include "app/widgets/category_panel_group.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace zentrio {

CategoryPanelGroup::CategoryPanelGroup(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
}

QWidget* CategoryPanelGroup::add_panel(const QString& object_name, const QString& caption) {
    auto* frame = new QWidget(this);
    frame->setObjectName(object_name);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new QToolButton(frame);
    header->setObjectName(object_name + QStringLiteral("Header"));
    header->setText(caption);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setAutoRaise(false);
    // A dynamic property that style sheets can match to style every header alike.
    header->setProperty("categoryHeader", true);
    auto* body = new QWidget(frame);
    body->setObjectName(object_name + QStringLiteral("Body"));
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    v->addWidget(header);
    // Stretch 1 lets the body fill the frame below its fixed-height header.
    v->addWidget(body, 1);
    // Read before the push, so it equals the new panel's position.
    const int index = static_cast<int>(panels_.size());
    panels_.push_back({frame, header, body});
    layout_->addWidget(frame);
    connect(header, &QToolButton::clicked, this, [this, index] { expand(index); });
    // The first panel opens, and `expanded(0)` is emitted because `open_` moves from -1.
    if (open_ < 0)
        expand(index);
    else {
        // Closed panels get stretch 0, so only the open frame takes the spare room.
        body->hide();
        header->setArrowType(Qt::RightArrow);
        layout_->setStretchFactor(frame, 0);
    }
    return body;
}

void CategoryPanelGroup::set_header_height(int height) {
    for (const Panel& p : panels_) p.header->setFixedHeight(height);
}

int CategoryPanelGroup::header_height() const {
    // The first header's current height, or 0 with no panels.
    return panels_.empty() ? 0 : panels_.front().header->height();
}

QString CategoryPanelGroup::caption(int i) const {
    // `i` must lie in 0 to count() - 1.
    return panels_[static_cast<size_t>(i)].header->text();
}

void CategoryPanelGroup::expand(int i) {
    // Out-of-range indices are ignored.
    if (i < 0 || i >= count()) return;
    for (int k = 0; k < count(); ++k) {
        const Panel& p = panels_[static_cast<size_t>(k)];
        const bool open = k == i;
        p.body->setVisible(open);
        p.header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        layout_->setStretchFactor(p.frame, open ? 1 : 0);
    }
    // Clicking the open header reapplies the same state but emits nothing.
    const bool changed = open_ != i;
    open_ = i;
    if (changed) emit expanded(i);
}

}  // namespace zentrio
