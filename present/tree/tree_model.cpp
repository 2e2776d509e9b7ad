/*
 * Mirrors a TextTree as rows of a single-column Qt model. Each Row copies its node's caption and
 * cut-short mark and points at the node. build_rows copies whole subtrees. At the end of the
 * outermost update bracket, sync either resets the model, when the tree was emptied, or runs
 * sync_rows level by level with row insertions, removals and dataChanged signals. node() refuses
 * to hand out row pointers while a bracket is open. attach keeps the view's expansion and the
 * nodes' expanded flags in step, and syncing_ marks expansion changes made by the model so they
 * are not written back as the user's.
 */
#include "present/tree/tree_model.h"

#include <QApplication>
#include <QStyle>

#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <string_view>
#include <unordered_map>

#include "analysis/charts/pid_drag.h"
#include "core/ts_ids.h"
#include "present/text/visible_text.h"

namespace zentrio {

TreeModel::TreeModel(TextTree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {
    // TakeReplaced clears the flag set by an earlier Clear, so the first sync does not reset rows
    // that were just built.
    build_rows(&top_, &tree_.top());
    tree_.TakeReplaced();  // the rows were just built from it
    // The tree holds one hook only; the destructor clears it so the tree never calls a model that
    // is gone.
    tree_.on_update = [this](bool begin) {
        if (!begin) sync();
    };
}

TreeModel::~TreeModel() {
    tree_.on_update = nullptr;
}

TreeModel::Row* TreeModel::row_of(const QModelIndex& index) const {
    // An invalid index stands for top_, the Qt root; any other index carries its Row as the
    // internal pointer.
    return index.isValid() ? static_cast<Row*>(index.internalPointer()) : const_cast<Row*>(&top_);
}

QModelIndex TreeModel::index_of_row(Row* r) const {
    if (!r || r == &top_) return {};
    return createIndex(r->row, 0, r);
}

const TreeNode* TreeModel::node(const QModelIndex& index) const {
    // Inside a bracket the nodes may be gone; the rows are brought up to date at its end.
    if (!index.isValid() || tree_.update_depth() > 0) return nullptr;
    return row_of(index)->node;
}

QModelIndex TreeModel::index_of(const TreeNode* n) const {
    // Collects each node's index() from the node up to the top, then follows the same positions
    // through the rows. The result is invalid when a position is out of range, or when the row
    // found stands for another node.
    if (!n || n == &tree_.top() || tree_.update_depth() > 0) return {};
    std::vector<size_t> path;
    for (const TreeNode* at = n; at && at != &tree_.top(); at = at->parent())
        path.push_back(at->index());
    const Row* r = &top_;
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] >= r->children.size()) return {};
        r = r->children[path[i]].get();
    }
    return r->node == n ? index_of_row(const_cast<Row*>(r)) : QModelIndex();
}

// Copies captions, marks and node pointers recursively; each row number is the child's position.
void TreeModel::build_rows(Row* into, const TreeNode* from) {
    into->children.clear();
    into->children.reserve(from->child_count());
    for (size_t i = 0; i < from->child_count(); ++i) {
        const TreeNode* c = from->child(i);
        auto r = std::make_unique<Row>();
        r->caption = c->caption();
        r->truncated = c->facts().truncated;
        r->node = c;
        r->parent = into;
        r->row = int(i);
        build_rows(r.get(), c);
        into->children.push_back(std::move(r));
    }
}

namespace {

// How far ahead among the shown rows a wanted caption is looked for: a
// refresh changes a few rows here and there, not whole levels at once.
constexpr size_t kLookAhead = 32;

}  // namespace

// Brings one level of shown rows to the node's children: a row whose caption
// is still wanted stays (and keeps its view state), a row whose caption is
// wanted nowhere any more takes the new caption in place, the rest are
// removed or inserted.
void TreeModel::sync_rows(Row* rows, const QModelIndex& at, const TreeNode* from) {
    auto& shown = rows->children;
    // Most levels are unchanged: the same captions in the same places.
    bool same = shown.size() == from->child_count();
    for (size_t j = 0; same && j < shown.size(); ++j)
        same = shown[j]->caption == from->child(j)->caption();
    if (same) {
        for (size_t j = 0; j < shown.size(); ++j) {
            const QModelIndex row = index(int(j), 0, at);
            follow_node(shown[j].get(), from->child(j), row);
            sync_rows(shown[j].get(), row, from->child(j));
        }
        return;
    }
    // The keys are views into the node captions, which do not change during sync. Each count is
    // how many later children still want that caption.
    std::unordered_map<std::string_view, int> wanted;
    for (size_t j = 0; j < from->child_count(); ++j) ++wanted[from->child(j)->caption()];
    auto reindex = [&shown](size_t from_row) {
        for (size_t k = from_row; k < shown.size(); ++k) shown[k]->row = int(k);
    };
    auto remove = [&](size_t first, size_t last) {
        beginRemoveRows(at, int(first), int(last));
        shown.erase(shown.begin() + ptrdiff_t(first), shown.begin() + ptrdiff_t(last) + 1);
        reindex(first);
        endRemoveRows();
    };
    size_t i = 0;
    for (size_t j = 0; j < from->child_count(); ++j) {
        const TreeNode* n = from->child(j);
        const std::string& caption = n->caption();
        // Example: shown [A,B,C] and wanted [A,C,D]. A is kept. For C, shown[1] is B; the
        // look-ahead finds C at 2, so B is removed and C is kept. D finds no shown row left, so it
        // is inserted.
        --wanted[caption];
        bool keep = i < shown.size() && shown[i]->caption == caption;
        if (!keep && i < shown.size()) {
            size_t found = 0;
            // found==0 means "not found", since k starts at i+1. The search looks at most
            // kLookAhead rows past i.
            for (size_t k = i + 1; k < shown.size() && k <= i + kLookAhead && !found; ++k)
                if (shown[k]->caption == caption) found = k;
            // If the shown caption is still wanted later, the row is left for that child and a new
            // row is inserted before it instead of renaming it.
            const auto still = wanted.find(shown[i]->caption);
            const bool old_wanted = still != wanted.end() && still->second > 0;
            if (found) {
                // Removes the rows from i up to just before the match, so the match moves to row
                // i.
                remove(i, found - 1);
                keep = true;
            } else if (!old_wanted) {
                // The row is renamed in place, keeping its view state. Shown [A,X] with wanted
                // [A,Y] renames X to Y, because nothing wants X any more.
                shown[i]->caption = caption;
                shown[i]->truncated = n->facts().truncated;
                const QModelIndex changed = index(int(i), 0, at);
                emit dataChanged(changed, changed);
                keep = true;
            }
        }
        if (keep) {
            Row* r = shown[i].get();
            const QModelIndex row = index(int(i), 0, at);
            follow_node(r, n, row);
            sync_rows(r, row, n);
        } else {
            beginInsertRows(at, int(i), int(i));
            auto r = std::make_unique<Row>();
            r->caption = caption;
            r->truncated = n->facts().truncated;
            r->node = n;
            r->parent = rows;
            // A new row gets its whole subtree at once.
            build_rows(r.get(), n);
            shown.insert(shown.begin() + ptrdiff_t(i), std::move(r));
            reindex(i);
            endInsertRows();
        }
        ++i;
    }
    // Shown rows beyond the last wanted child are removed.
    if (i < shown.size()) remove(i, shown.size() - 1);
}

void TreeModel::follow_node(Row* r, const TreeNode* n, const QModelIndex& at) {
    // The row is always pointed at the current node, since after a rebuild an unchanged caption
    // can belong to a new node object.
    r->node = n;
    if (r->truncated == n->facts().truncated) return;
    // Same caption, other mark: the icon and tooltip change.
    r->truncated = n->facts().truncated;
    emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole});
}

void TreeModel::sync() {
    if (tree_.TakeReplaced()) {
        // Another view or a new run: nothing shown before stands for anything now.
        beginResetModel();
        build_rows(&top_, &tree_.top());
        endResetModel();
        emit replaced();
        return;
    }
    // Expansion signals the view sends while rows change are not taken as the user's.
    syncing_ = true;
    sync_rows(&top_, {}, &tree_.top());
    syncing_ = false;
    emit synced();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists, so a parent in another column has no children.
    if (row < 0 || column != 0 || parent.column() > 0) return {};
    const Row* p = row_of(parent);
    if (size_t(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return index_of_row(row_of(child)->parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return int(row_of(parent)->children.size());
}

int TreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The display text comes from the row's own copy, so it stays available inside a bracket, when
    // node() returns null and the other roles return nothing.
    if (role == Qt::DisplayRole) return QString::fromStdString(VisibleText(row_of(index)->caption));
    const TreeNode* n = node(index);
    if (!n) return {};
    // Without an image_index_ function the index is -1.
    if (role == kImageIndexRole) return image_index_ ? image_index_(n) : -1;
    if (role == Qt::DecorationRole && image_ && image_index_) {
        const int i = image_index_(n);
        // A valid image takes the decoration, so the warning icon below only appears on nodes that
        // have no image.
        if (i >= 0) return image_(i);
    }
    // A node cut short by the end of its section or loop says so.
    if (n->facts().truncated) {
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        if (role == Qt::ToolTipRole)
            return tr("Cut short: the section or loop ends before all of this was there");
    }
    return {};
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    // Drag is allowed only outside brackets and only when the drag_allowed_ callback says so.
    if (const TreeNode* n = node(index); n && drag_allowed_ && drag_allowed_(n))
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TreeModel::mimeTypes() const {
    return {QString::fromLatin1(kPidMimeType)};
}

// Uses the first index whose node may be dragged and whose value is a valid PID. The data is the
// value as decimal text, with the caption as plain text. Qt takes ownership of the returned
// object; nullptr means nothing can be dragged.
QMimeData* TreeModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& i : indexes) {
        const TreeNode* n = node(i);
        if (!n || !drag_allowed_ || !drag_allowed_(n)) continue;
        const NodeFacts& f = n->facts();
        if (!f.has_value || f.value > kMaxPid) continue;
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kPidMimeType), QByteArray::number(qulonglong(f.value)));
        data->setText(QString::fromStdString(n->caption()));
        return data;
    }
    return nullptr;
}

// Applies the nodes' expanded flags to the view. With keep_open a row the
// user opened stays open even where its node was made anew without the flag.
void TreeModel::restore_expansion(QTreeView* view, const QModelIndex& parent, bool keep_open) {
    // Childless nodes are skipped. The resulting open state is written back into the node, and
    // setExpanded is called only where the view differs, so unchanged rows send no signals.
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex i = index(row, 0, parent);
        const TreeNode* n = node(i);
        if (!n || n->child_count() == 0) continue;
        const bool open = n->expanded() || (keep_open && view->isExpanded(i));
        const_cast<TreeNode*>(n)->set_expanded(open);
        if (view->isExpanded(i) != open) view->setExpanded(i, open);
        restore_expansion(view, i, keep_open);
    }
}

// Each of these handlers sets syncing_ around its own expansion changes, so that only the user's
// clicks reach the nodes through follow.
void TreeModel::attach(QTreeView* view) {
    view->setModel(this);
    view->setHeaderHidden(true);
    auto follow = [this](const QModelIndex& i, bool expanded) {
        // Expansion set from the nodes is not the user's.
        if (syncing_) return;
        if (const TreeNode* n = node(i)) const_cast<TreeNode*>(n)->set_expanded(expanded);
    };
    connect(view, &QTreeView::expanded, this, [follow](const QModelIndex& i) { follow(i, true); });
    connect(view, &QTreeView::collapsed, this,
            [follow](const QModelIndex& i) { follow(i, false); });
    // After a reset the rows are all new, so only the node flags count, and the tree's selection
    // is made the current row.
    connect(this, &TreeModel::replaced, view, [this, view] {
        syncing_ = true;
        restore_expansion(view, {}, false);
        if (const TreeNode* s = tree_.selected()) view->setCurrentIndex(index_of(s));
        syncing_ = false;
    });
    connect(this, &TreeModel::synced, view, [this, view] {
        syncing_ = true;
        restore_expansion(view, {}, true);
        // A new tree (first rows, another view) starts on its root; the
        // user's own row is left where it is.
        if (!view->currentIndex().isValid())
            if (const TreeNode* s = tree_.selected()) view->setCurrentIndex(index_of(s));
        syncing_ = false;
    });
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Full Expand or Full Collapse sets the flags on the focused node and everything below it. The
    // view is then brought to those flags from the focused node's parent level, and the focused
    // row itself is set last.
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
            syncing_ = true;
            restore_expansion(view, focused.parent(), false);
            view->setExpanded(focused, n->expanded());
            syncing_ = false;
        }
    });
    // The view starts out from the nodes' expanded flags.
    restore_expansion(view, {}, false);
}

}  // namespace zentrio
