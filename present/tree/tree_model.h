#pragma once
// Qt item model over the text tree for the left panel's tree control. The
// tree changes only inside update brackets; the model keeps its own copy of
// the rows and, at the end of the outermost bracket, brings it level by level
// to the tree with row insertions, removals and caption changes. It never
// resets, so the attached view keeps its current row, selection, expansion
// and scroll position while tables keep arriving.
#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "present/tree/text_tree.h"

class QTreeView;

namespace zentrio {

class TreeModel final : public QAbstractItemModel {
    Q_OBJECT
  public:
    // The image index of a node (-1: none), asked for Qt::UserRole.
    using ImageIndex = std::function<int(const TreeNode*)>;
    static constexpr int kImageIndexRole = Qt::UserRole;

    explicit TreeModel(TextTree& tree, QObject* parent = nullptr);
    ~TreeModel() override;

    void set_image_index(ImageIndex f) { image_index_ = std::move(f); }
    // The picture of an image index (shown as the node's decoration).
    using Image = std::function<QVariant(int index)>;
    void set_image(Image f) { image_ = std::move(f); }
    // Nodes that may be dragged; their drag carries kPidMimeType (pid_drag.h)
    // with the PID the node's facts hold as their value.
    using DragAllowed = std::function<bool(const TreeNode*)>;
    void set_drag_allowed(DragAllowed f) { drag_allowed_ = std::move(f); }
    const TreeNode* node(const QModelIndex& index) const;
    QModelIndex index_of(const TreeNode* node) const;

    // Follows the view's expansion into the nodes and back after each
    // reset, and gives it the "Full Expand"/"Full Collapse" popup menu.
    void attach(QTreeView* view);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

  signals:
    // The rows follow the tree again (the end of an update bracket).
    void synced();
    // The tree was emptied and filled anew: the rows were reset.
    void replaced();

  private:
    // One shown row: its caption and cut-short mark as last shown and the
    // node it stands for (valid outside update brackets).
    struct Row {
        std::string caption;
        bool truncated = false;
        const TreeNode* node = nullptr;
        Row* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Row>> children;
    };

    Row* row_of(const QModelIndex& index) const;
    QModelIndex index_of_row(Row* r) const;
    static void build_rows(Row* into, const TreeNode* from);
    // A kept row now stands for `n`: its mark is redrawn when it changed.
    void follow_node(Row* r, const TreeNode* n, const QModelIndex& at);
    void sync_rows(Row* rows, const QModelIndex& at, const TreeNode* from);
    void sync();
    void restore_expansion(QTreeView* view, const QModelIndex& parent, bool keep_open);

    TextTree& tree_;
    Row top_;
    ImageIndex image_index_;
    Image image_;
    DragAllowed drag_allowed_;
    bool syncing_ = false;
};

}  // namespace zentrio
