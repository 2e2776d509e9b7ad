#include "present/tree/tree_model.h"

#include <QMenu>
#include <QMimeData>
#include <QTreeView>

#include "analysis/charts/pid_drag.h"
#include "present/text/visible_text.h"

namespace zentrio {

TreeModel::TreeModel(TextTree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {
    tree_.on_update = [this](bool begin) {
        if (begin) {
            resetting_ = true;
            beginResetModel();
        } else {
            endResetModel();
            resetting_ = false;
        }
    };
}

TreeModel::~TreeModel() {
    tree_.on_update = nullptr;
}

const TreeNode* TreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const TreeNode*>(index.internalPointer()) : nullptr;
}

const TreeNode* TreeModel::parent_node(const QModelIndex& parent) const {
    return parent.isValid() ? node(parent) : &tree_.top();
}

QModelIndex TreeModel::index_of(const TreeNode* n) const {
    if (!n || n == &tree_.top()) return {};
    return createIndex(int(n->index()), 0, const_cast<TreeNode*>(n));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    const TreeNode* p = parent_node(parent);
    const TreeNode* child = p ? p->child(size_t(row)) : nullptr;
    return child ? createIndex(row, 0, const_cast<TreeNode*>(child)) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    const TreeNode* n = node(child);
    if (!n || n->parent() == &tree_.top()) return {};
    return index_of(n->parent());
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const TreeNode* p = parent_node(parent);
    return p ? int(p->child_count()) : 0;
}

int TreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    const TreeNode* n = node(index);
    if (!n) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(VisibleText(n->caption()));
    if (role == kImageIndexRole) return image_index_ ? image_index_(n) : -1;
    if (role == Qt::DecorationRole && image_ && image_index_) {
        const int i = image_index_(n);
        if (i >= 0) return image_(i);
    }
    return {};
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    if (const TreeNode* n = node(index); n && drag_allowed_ && drag_allowed_(n))
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TreeModel::mimeTypes() const {
    return {QString::fromLatin1(kPidMimeType)};
}

QMimeData* TreeModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& i : indexes) {
        const TreeNode* n = node(i);
        if (!n || !drag_allowed_ || !drag_allowed_(n)) continue;
        const QString caption = QString::fromStdString(n->caption());
        const qsizetype open = caption.indexOf(QLatin1Char('('));
        const qsizetype close = caption.indexOf(QLatin1Char(')'), open + 1);
        if (open < 0 || close < 0) continue;
        bool ok = false;
        const uint pid = caption.mid(open + 1, close - open - 1).toUInt(&ok);
        if (!ok || pid > 8191) continue;
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kPidMimeType), QByteArray::number(pid));
        data->setText(caption);
        return data;
    }
    return nullptr;
}

void TreeModel::restore_expansion(QTreeView* view, const QModelIndex& parent) {
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex i = index(row, 0, parent);
        const TreeNode* n = node(i);
        if (!n || n->child_count() == 0) continue;
        view->setExpanded(i, n->expanded());
        restore_expansion(view, i);
    }
}

void TreeModel::attach(QTreeView* view) {
    view->setModel(this);
    view->setHeaderHidden(true);
    auto follow = [this](const QModelIndex& i, bool expanded) {
        // The view collapses everything while a reset runs; the nodes keep their state.
        if (resetting_) return;
        if (const TreeNode* n = node(i)) const_cast<TreeNode*>(n)->set_expanded(expanded);
    };
    connect(view, &QTreeView::expanded, this, [follow](const QModelIndex& i) { follow(i, true); });
    connect(view, &QTreeView::collapsed, this,
            [follow](const QModelIndex& i) { follow(i, false); });
    connect(this, &QAbstractItemModel::modelReset, view, [this, view] {
        resetting_ = true;
        restore_expansion(view, {});
        if (const TreeNode* s = tree_.selected()) view->setCurrentIndex(index_of(s));
        resetting_ = false;
    });
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, view, [this, view](const QPoint& at) {
        QMenu menu(view);
        const QModelIndex focused = view->currentIndex();
        QAction* expand = menu.addAction(QStringLiteral("Full Expand"));
        QAction* collapse = menu.addAction(QStringLiteral("Full Collapse"));
        expand->setEnabled(focused.isValid());
        collapse->setEnabled(focused.isValid());
        QAction* chosen = menu.exec(view->viewport()->mapToGlobal(at));
        if (!chosen || !focused.isValid()) return;
        if (const TreeNode* n = node(focused)) {
            tree_.FullExpand(const_cast<TreeNode*>(n), chosen == expand);
            resetting_ = true;
            restore_expansion(view, focused.parent());
            view->setExpanded(focused, n->expanded());
            resetting_ = false;
        }
    });
    restore_expansion(view, {});
}

}  // namespace zentrio
