#pragma once
// The tree behind the Tables, Services and PIDs views: one caption per node,
// ordered children, an expanded flag, and beside the caption the facts the
// caption was written from (kind, value, byte range, identity). Lookups,
// order and version checks use the facts; the caption is only for display.
// No UI here; a view model adapts it and follows the update brackets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrio {

enum class NodeKind : uint8_t { Text, Table, Section, Descriptor, Field, Group };

// The bytes of a section node, kept alive by the record they belong to,
// and where the section began in the stream.
struct SectionSource {
    std::shared_ptr<const void> owner;
    std::span<const uint8_t> bytes;
    // The index of the packet holding its table_id (the run's first is 0),
    // and that packet's offset in the input file; -1 when not known.
    int64_t packet = -1;
    int64_t file_offset = -1;
};

// A field whose bytes the node covers but no line of the tree shows (the
// captions stay as they are): kept as data so that every byte of a
// descriptor can still be named.
struct UnshownField {
    std::string name;
    uint32_t offset = 0;  // within the section
    uint32_t length = 0;
    std::optional<uint64_t> value;
};

// What a node stands for, beside its caption.
struct NodeFacts {
    NodeKind kind = NodeKind::Text;
    bool has_value = false;
    bool has_range = false;
    // The field or descriptor was cut short by the end of its section or loop.
    bool truncated = false;
    uint64_t value = 0;
    // Byte range within the node's section (offset 0 is table_id).
    uint32_t offset = 0;
    uint32_t length = 0;
    // Identity among the parent's children (0: none): what lookups match.
    uint64_t key = 0;
    // Order among siblings before the caption (EIT schedule sections).
    std::optional<uint32_t> order;
    // Section nodes: the version byte shown (version_number << 1 |
    // current_next_indicator) and the section's bytes.
    std::optional<uint8_t> version;
    std::shared_ptr<const SectionSource> section;
    // Fields of this node's bytes that have no line of their own.
    std::vector<UnshownField> unshown;
};

class TreeNode {
  public:
    TreeNode() = default;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    const std::string& caption() const { return caption_; }
    void set_caption(std::string c) { caption_ = std::move(c); }
    const NodeFacts& facts() const { return facts_; }
    NodeFacts& facts() { return facts_; }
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
    // The section node this node belongs to (itself for one), or none.
    const TreeNode* section_node() const;
    // The deepest node at or below this one whose range covers `offset`.
    const TreeNode* DeepestCovering(uint32_t offset) const;

  private:
    friend class TextTree;
    std::string caption_;
    NodeFacts facts_;
    bool expanded_ = false;
    TreeNode* parent_ = nullptr;
    size_t index_ = 0;
    std::vector<std::unique_ptr<TreeNode>> children_;
};

// Node comparison of every sort: captions ignoring case, except that in the
// Tables view nodes that both carry an order (EIT schedule sections, by
// service id, then section number) compare by it.
int CompareNodes(const TreeNode& a, const TreeNode& b, bool tables_view);

// "NIT (" + n + ")".
std::string CountedCaption(std::string_view prefix, size_t n);

// Grows the ranges of `node`'s ancestors within its section to cover its own.
void WidenAncestors(TreeNode* node);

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
    // The direct child of `parent` (the top when none) whose facts carry `key`.
    TreeNode* FindKeyed(const TreeNode* parent, uint64_t key) const;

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
