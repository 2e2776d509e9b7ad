#include "app/widgets/tree_width_fitter.h"

#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace zentrio {

namespace {
// Model changes come in bursts while tables arrive: one fit per burst.
constexpr int kFitDelayMs = 100;
}  // namespace

TreeWidthFitter::TreeWidthFitter(QTreeView* tree) : QObject(tree), tree_(tree) {
    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    pending_->setInterval(kFitDelayMs);
    connect(pending_, &QTimer::timeout, this, &TreeWidthFitter::fit);
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // What sizeHintForColumn measures: the rows in sight first, and no more.
    header->setResizeContentsPrecision(0);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Scrolling down brings longer lines into sight: widen, never narrow, so
    // the sideways bar does not come and go under the user's hand.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { fit_soon(false); });
    connect(tree, &QTreeView::expanded, this, [this] { fit_soon(true); });
    connect(tree, &QTreeView::collapsed, this, [this] { fit_soon(true); });
    tree->viewport()->installEventFilter(this);
    if (QAbstractItemModel* model = tree->model()) {
        const auto refit = [this] { fit_soon(true); };
        connect(model, &QAbstractItemModel::rowsInserted, this, refit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
        connect(model, &QAbstractItemModel::dataChanged, this, refit);
        connect(model, &QAbstractItemModel::modelReset, this, refit);
        connect(model, &QAbstractItemModel::layoutChanged, this, refit);
    }
}

bool TreeWidthFitter::eventFilter(QObject* watched, QEvent* event) {
    // A sideways bar that comes or goes changes the height only: no refit.
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width()) fit_soon(true);
    }
    return QObject::eventFilter(watched, event);
}

void TreeWidthFitter::fit_soon(bool may_shrink) {
    may_shrink_ = may_shrink_ || may_shrink;
    if (!pending_->isActive()) pending_->start();
}

void TreeWidthFitter::fit() {
    pending_->stop();
    QAbstractItemModel* model = tree_->model();
    if (model == nullptr) return;
    // Public on the base class only; the tree's own measure runs.
    const int content = static_cast<QAbstractItemView*>(tree_)->sizeHintForColumn(0);
    const int view = tree_->viewport()->width();
    int width = std::max(content, view);
    if (!may_shrink_) width = std::max(width, tree_->columnWidth(0));
    may_shrink_ = false;
    if (width != tree_->columnWidth(0)) tree_->setColumnWidth(0, width);
}

}  // namespace zentrio
