#include "analysis/etr/etr_lists_widget.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

namespace zentrio {

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
// Column weights of the four lists.
constexpr std::array<int, 4> kListWeights{24, 28, 24, 24};

}  // namespace

std::string EtrCountersSource::row_text(size_t list, size_t row) const {
    return std::string(kEtrRowText[static_cast<size_t>(kEtrLists[list].first) + row]);
}

int32_t EtrCountersSource::count(size_t list, size_t row) const {
    return counters_.get(static_cast<Etr>(static_cast<size_t>(kEtrLists[list].first) + row));
}

QIcon etr_image_icon(EtrImage img, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1.5, 1.5, size - 3, size - 3);
    static const std::array<QColor, 3> fill{QColor(0x2e, 0xa0, 0x43), QColor(0xd3, 0x2f, 0x2f),
                                            QColor(0xa8, 0xa8, 0xa8)};
    const QColor c = fill[static_cast<size_t>(img)];
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double s = size;
    switch (img) {
        case EtrImage::NoError:  // tick
            p.drawPolyline(QPolygonF{{s * 0.28, s * 0.52}, {s * 0.44, s * 0.68}, {s * 0.72, s * 0.34}});
            break;
        case EtrImage::Error:  // cross
            p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
            p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
            break;
        case EtrImage::Inactive:  // bar
            p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
            break;
    }
    return QIcon(pm);
}

EtrListsWidget::EtrListsWidget(EtrListsSource& source, QWidget* parent) : QWidget(parent), source_(source) {
    for (size_t i = 0; i < icons_.size(); ++i) icons_[i] = etr_image_icon(static_cast<EtrImage>(i));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(4);
    static constexpr std::array<const char*, 4> kNames{"Level1ColListBox", "Level2ColListBox",
                                                       "Level3ColListBox", "MicsColListBox"};
    for (size_t l = 0; l < lists_.size() && l < source_.list_count(); ++l) {
        auto* t = new QTreeWidget(this);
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
        add_row(source_.header(l), true);
        for (size_t r = 0; r < source_.rows(l); ++r) add_row(source_.row_text(l, r), false);
        grid->addWidget(t, 0, static_cast<int>(l));
        grid->setColumnStretch(static_cast<int>(l), kListWeights[l]);
        lists_[l] = t;
    }
    reset_etr_lists(false);
}

void EtrListsWidget::set_row(size_t list, size_t row, int32_t count, EtrImage img) {
    QTreeWidgetItem* item = lists_[list]->topLevelItem(static_cast<int>(row));
    if (item == nullptr) return;
    item->setText(2, QString::number(count));
    item->setIcon(0, icons_[static_cast<size_t>(img)]);
    item->setData(0, kImageRole, static_cast<int>(img));
}

void EtrListsWidget::reset_etr_lists(bool active) {
    source_.reset_counts();
    const EtrImage img = active ? EtrImage::NoError : EtrImage::Inactive;
    for (size_t l = 0; l < lists_.size(); ++l) {
        if (lists_[l] == nullptr) continue;
        for (size_t r = 0; r <= source_.rows(l); ++r) set_row(l, r, 0, img);
    }
    active_ = active;
}

void EtrListsWidget::refresh_list(int n) {
    const size_t l = static_cast<size_t>(n < 0 ? -n : n) % lists_.size();
    if (lists_[l] == nullptr) return;
    lists_[l]->setUpdatesEnabled(false);
    int64_t sum = 0;
    for (size_t r = source_.rows(l); r >= 1; --r) {
        const int32_t c = source_.count(l, r - 1);
        set_row(l, r, c, c != 0 ? EtrImage::Error : EtrImage::NoError);
        sum += c;
    }
    const auto header_sum = static_cast<int32_t>(sum);
    set_row(l, 0, header_sum, header_sum != 0 ? EtrImage::Error : EtrImage::NoError);
    lists_[l]->setUpdatesEnabled(true);
}

QString EtrListsWidget::count_text(size_t list, size_t row) const {
    const QTreeWidgetItem* item = lists_[list]->topLevelItem(static_cast<int>(row));
    return item ? item->text(2) : QString();
}

EtrImage EtrListsWidget::image(size_t list, size_t row) const {
    const QTreeWidgetItem* item = lists_[list]->topLevelItem(static_cast<int>(row));
    return item ? static_cast<EtrImage>(item->data(0, kImageRole).toInt()) : EtrImage::Inactive;
}

void EtrListsWidget::trigger_reset() {
    if (active_) emit resetRequested();
}

void EtrListsWidget::show_popup(const QPoint& global) {
    if (!active_) return;
    QMenu menu(this);
    QAction* reset = menu.addAction(QStringLiteral("Reset"));
    if (menu.exec(global) == reset) trigger_reset();
}

}  // namespace zentrio
