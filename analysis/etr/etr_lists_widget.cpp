/*
 * Builds the four TR 101 290 lists as three-column trees (icon, name, count) in a row that scrolls
 * sideways, and draws the tick, cross and bar icons. The rows are created once from the model.
 * After that, the model's changed callback writes each row's count and icon into the existing
 * items by index. The callback is installed in the constructor and cleared in the destructor. The
 * right-click menu and trigger_reset emit resetRequested only while the model enables reset.
 */
#include "analysis/etr/etr_lists_widget.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace zentrio {

namespace {

// Column 0 keeps the EtrImage number of the icon it shows. show_list uses it to skip unchanged
// icons, and image() uses it to read the state back.
constexpr int kImageRole = Qt::UserRole + 1;
// Column weights of the four lists.
constexpr std::array<int, 4> kListWeights{24, 28, 24, 24};

}  // namespace

// A circle filled with the colour picked by the image index, wrapped over three colours, with a
// white mark. The pen is size/8 wide, so a 16-pixel icon gets 2-pixel strokes.
QIcon etr_image_icon(EtrImage img, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1.5 pixels so the 1-pixel outline stays inside the pixmap. At size 16 the circle
    // spans 13 pixels.
    const QRectF r(1.5, 1.5, size - 3, size - 3);
    static const std::array<QColor, 3> fill{QColor(0x2e, 0xa0, 0x43), QColor(0xd3, 0x2f, 0x2f),
                                            QColor(0xa8, 0xa8, 0xa8)};
    const QColor c = fill[static_cast<size_t>(img) % fill.size()];
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double s = size;
    switch (img) {
        case kEtrImageOk:  // tick
            p.drawPolyline(
                QPolygonF{{s * 0.28, s * 0.52}, {s * 0.44, s * 0.68}, {s * 0.72, s * 0.34}});
            break;
        case kEtrImageError:  // cross
            p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
            p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
            break;
        default:  // inactive: a bar
            p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
            break;
    }
    return QIcon(pm);
}

EtrListsWidget::EtrListsWidget(EtrListModel& model, EtrCounters& counters, QWidget* parent)
    : QWidget(parent), model_(model), counters_(counters) {
    // One icon per image value, indexed by the EtrImage number.
    for (size_t i = 0; i < icons_.size(); ++i) icons_[i] = etr_image_icon(static_cast<EtrImage>(i));
    // Where the four lists with their whole names and counts are wider
    // than the window gives them, the row of lists scrolls sideways: a name
    // is never shortened and a count never pushed out of its list.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("EtrListsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* row = new QWidget(scroll);
    row->setObjectName(QStringLiteral("EtrListsRow"));
    scroll->setWidget(row);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(4);
    static constexpr std::array<const char*, 4> kNames{"Level1ColListBox", "Level2ColListBox",
                                                       "Level3ColListBox", "MicsColListBox"};
    for (size_t l = 0; l < lists_.size(); ++l) {
        auto* t = new QTreeWidget(row);
        t->setObjectName(kNames[l]);
        t->setColumnCount(3);
        t->setHeaderHidden(true);
        t->setRootIsDecorated(false);
        t->setIndentation(0);
        t->setSelectionMode(QAbstractItemView::NoSelection);
        t->setFocusPolicy(Qt::NoFocus);
        t->setUniformRowHeights(true);
        t->header()->setStretchLastSection(false);
        t->header()->setSectionResizeMode(0, QHeaderView::Fixed);
        t->header()->setSectionResizeMode(1, QHeaderView::Stretch);
        t->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        // Column 0 is fixed at 22 pixels to hold the icon. The name column stretches and the count
        // column fits its text.
        t->header()->resizeSection(0, 22);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t, &QWidget::customContextMenuRequested, this,
                [this, t](const QPoint& pos) { show_popup(t->viewport()->mapToGlobal(pos)); });
        auto add_row = [t](const std::string& text, bool header) {
            auto* item = new QTreeWidgetItem(t);
            item->setText(1, QString::fromStdString(text));
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            if (header) {
                QFont f = t->font();
                f.setBold(true);
                item->setFont(1, f);
                item->setFont(2, f);
                item->setBackground(0, QColor(0xe8, 0xec, 0xf2));
                item->setBackground(1, QColor(0xe8, 0xec, 0xf2));
                item->setBackground(2, QColor(0xe8, 0xec, 0xf2));
            }
        };
        const auto& rows = model_.list(static_cast<int>(l));
        // The first row of each model list is its header: bold text on a shaded background.
        for (size_t r = 0; r < rows.size(); ++r) add_row(std::string(rows[r].text), r == 0);
        grid->addWidget(t, 0, static_cast<int>(l));
        // The weights 24/28/24/24 share any width left over beyond the lists' minimum widths.
        grid->setColumnStretch(static_cast<int>(l), kListWeights[l]);
        lists_[l] = t;
        // The least width follows the count column and the vertical bar.
        connect(t->header(), &QHeaderView::sectionResized, this, [this, t] { fit_width(t); });
        // The vertical bar appearing or disappearing changes the needed width as well.
        connect(t->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, t] { fit_width(t); });
        fit_width(t);
    }
    // A negative list index means every list changed.
    model_.changed = [this](int list) {
        if (list >= 0) {
            show_list(list);
        } else {
            for (int l = 0; l < EtrListModel::kLists; ++l) show_list(l);
        }
    };
    // Runs only after the callback is installed, so whatever the model reports during the reset
    // reaches the lists just built.
    reset_etr_lists(false);
}

EtrListsWidget::~EtrListsWidget() {
    // Stops the model from calling into a destroyed widget.
    model_.changed = nullptr;
}

// The least width is twice the frame, plus the icon column, the widest name's size hint, the count
// column, and the bar width when the bar shows. For example, frame 1, icon 22, names 180, count 40
// and no bar give 244.
void EtrListsWidget::fit_width(QTreeWidget* t) {
    int names = 0;
    for (int r = 0; r < t->topLevelItemCount(); ++r)
        names = std::max(names, t->sizeHintForIndex(t->model()->index(r, 1)).width());
    const QScrollBar* bar = t->verticalScrollBar();
    // The bar takes width only when it can scroll, that is, when maximum is above minimum.
    const int bar_width = bar->maximum() > bar->minimum() ? bar->sizeHint().width() : 0;
    const QHeaderView* h = t->header();
    t->setMinimumWidth(2 * t->frameWidth() + h->sectionSize(0) + names + h->sectionSize(2) +
                       bar_width);
}

void EtrListsWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // A new font or style changes the name widths, so every list's least width is recomputed.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        for (QTreeWidget* t : lists_)
            if (t) fit_width(t);
}

void EtrListsWidget::show_list(int list) {
    // The index is wrapped into the four lists, and a list that is not built yet is skipped.
    QTreeWidget* t = lists_[static_cast<size_t>(list) % lists_.size()];
    if (t == nullptr) return;
    t->setUpdatesEnabled(false);
    const auto& rows = model_.list(list);
    for (size_t r = 0; r < rows.size(); ++r) {
        QTreeWidgetItem* item = t->topLevelItem(static_cast<int>(r));
        // Model rows with no matching item are skipped.
        if (item == nullptr) continue;
        const QString count = QString::number(rows[r].count);
        if (item->text(2) != count) item->setText(2, count);
        // A fresh item's role reads as 0, which can equal the new image. The null-icon test makes
        // sure the first icon is still set.
        if (item->data(0, kImageRole).toInt() != rows[r].image || item->icon(0).isNull()) {
            item->setIcon(0, icons_[rows[r].image % icons_.size()]);
            item->setData(0, kImageRole, static_cast<int>(rows[r].image));
        }
    }
    t->setUpdatesEnabled(true);
    // The rows are repainted whole even where no text changed: a list that a
    // reset zeroed must not keep showing (or lose) what it drew before.
    t->viewport()->update();
}

void EtrListsWidget::reset_etr_lists(bool active) {
    model_.reset_etr_lists(active, counters_);
}

void EtrListsWidget::refresh_list(int n) {
    // A negative count is taken by its magnitude: -3 refreshes with 3.
    model_.refresh(static_cast<uint32_t>(n < 0 ? -n : n), counters_);
}

QString EtrListsWidget::count_text(size_t list, size_t row) const {
    const QTreeWidgetItem* item = lists_[list]->topLevelItem(static_cast<int>(row));
    return item ? item->text(2) : QString();
}

EtrImage EtrListsWidget::image(size_t list, size_t row) const {
    const QTreeWidgetItem* item = lists_[list]->topLevelItem(static_cast<int>(row));
    // A row that does not exist reads as inactive.
    return item ? static_cast<EtrImage>(item->data(0, kImageRole).toInt()) : kEtrImageInactive;
}

void EtrListsWidget::trigger_reset() {
    if (model_.reset_menu_enabled()) emit resetRequested();
}

void EtrListsWidget::show_popup(const QPoint& global) {
    // No menu appears at all while reset is disabled. exec blocks until the menu closes and
    // returns the chosen action, or null.
    if (!model_.reset_menu_enabled()) return;
    QMenu menu(this);
    QAction* reset = menu.addAction(QStringLiteral("Reset"));
    if (menu.exec(global) == reset) trigger_reset();
}

}  // namespace zentrio
