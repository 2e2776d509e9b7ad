#pragma once
// The text tree behind the Tables, Services and PIDs views: one caption per
// node, ordered children, an expanded flag. No UI here; a view model adapts
// it and follows the update brackets.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrio {

class TreeNode {
  public:
    TreeNode() = default;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    const std::string& caption() const { return caption_; }
    void set_caption(std::string c) { caption_ = std::move(c); }
    bool expanded() const { return expanded_; }
    void set_expanded(bool e) { expanded_ = e; }

    TreeNode* parent() const { return parent_; }
    size_t child_count() const { return children_.size(); }
    TreeNode* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    // Position among the parent's children.
    size_t index() const { return index_; }
    // Depth below the tree's invisible top: its top-level node is level 0.
    int level() const;
    // All nodes below this one (children, grandchildren, ...).
    size_t descendant_count() const;

  private:
    friend class TextTree;
    std::string caption_;
    bool expanded_ = false;
    TreeNode* parent_ = nullptr;
    size_t index_ = 0;
    std::vector<std::unique_ptr<TreeNode>> children_;
};

// Node comparison of every sort: captions ignoring case, except that in the
// Tables view EIT schedule sections order by service id, then section number.
int CompareNodeCaptions(std::string_view a, std::string_view b, bool tables_view);

// "NIT (" + n + ")".
std::string CountedCaption(std::string_view prefix, size_t n);

// Version byte (version_number << 1 | current_next_indicator) read back from
// a table node's own dissection lines; none unless both lines are there.
std::optional<uint8_t> ReadShownVersion(const TreeNode* node);

class TextTree {
  public:
    TextTree();
    ~TextTree() { Clear(); }
    TextTree(const TextTree&) = delete;
    TextTree& operator=(const TextTree&) = delete;

    // Appends a child; parent nullptr means the tree's top.
    TreeNode* AddTreeNode(TreeNode* parent, std::string text);
    // First node in pre-order at `level` whose caption contains the trimmed text.
    TreeNode* FindNodeAtLevel(std::string_view text, int level) const;
    // The same containment test among the direct children of `parent`.
    static TreeNode* FindChildNode(const TreeNode* parent, std::string_view text);

    // The first top-level node (the view's root), or none.
    TreeNode* first() const { return top_.child(0); }
    const TreeNode& top() const { return top_; }
    TreeNode& top() { return top_; }
    bool empty() const { return top_.children_.empty(); }

    void DeleteChildren(TreeNode* node);
    // Empties the whole tree: a view shown afterwards starts afresh.
    void Clear() {
        DeleteChildren(&top_);
        replaced_ = true;
    }
    // Whether the tree was emptied since the last call.
    bool TakeReplaced() { return std::exchange(replaced_, false); }
    // Orders the direct children of `node` (not recursive).
    void Sort(TreeNode* node, bool tables_view);
    void FullExpand(TreeNode* node, bool expand);

    TreeNode* selected() const { return selected_; }
    void Select(TreeNode* node) { selected_ = node; }

    // Update brackets: a view model hears the outermost begin and end.
    void BeginUpdate();
    void EndUpdate();
    int update_depth() const { return update_depth_; }
    std::function<void(bool begin)> on_update;

  private:
    static void Reindex(TreeNode* node, size_t from);
    static bool Contains(const TreeNode* ancestor, const TreeNode* node);

    TreeNode top_;
    TreeNode* selected_ = nullptr;
    int update_depth_ = 0;
    bool replaced_ = false;
};

class UpdateBracket {
  public:
    explicit UpdateBracket(TextTree& t) : t_(t) { t_.BeginUpdate(); }
    ~UpdateBracket() { t_.EndUpdate(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

  private:
    TextTree& t_;
};

}  // namespace zentrio
