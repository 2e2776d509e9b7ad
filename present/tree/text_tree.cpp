/*
 * Holds the node tree behind the text views and the helpers that read and change it. TextTree owns
 * every node through unique_ptr children of an invisible top_ node. Each node keeps a raw parent
 * pointer and its position among its siblings; AddTreeNode sets that position and Sort refreshes
 * it, because TreeModel::index_of finds rows by it. Lookups match the trimmed text as a substring
 * of the caption, or match the facts' key. BeginUpdate and EndUpdate count nesting and call
 * on_update only at the outermost begin and end.
 */
#include "present/tree/text_tree.h"

#include <algorithm>

namespace zentrio {

namespace {

// Strips every byte at or below ' ' from both ends, which covers control characters as well as
// spaces. Bytes are compared unsigned, so UTF-8 bytes above 127 are never stripped.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Folds only ASCII A–Z, by adding 32, and compares bytes unsigned, so non-ASCII bytes sort after
// all ASCII. When one string is a prefix of the other, the shorter one sorts first: "abc" against
// "ABCD" has three equal bytes, so the sizes decide and the result is -1.
int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Case-sensitive substring test, unlike the case-ignoring sort order.
bool CaptionContains(std::string_view caption, std::string_view text) {
    return caption.find(text) != std::string_view::npos;
}

}  // namespace

// Counts the steps up to the top, starting from -1. A child of top_ has one parent, so it is at
// level 0, and top_ itself is at level -1.
int TreeNode::level() const {
    int l = -1;
    for (const TreeNode* n = parent_; n; n = n->parent_) ++l;
    return l;
}

size_t TreeNode::descendant_count() const {
    size_t n = 0;
    // Each child counts once plus everything below it. A node with two leaf children gives 1+0+1+0
    // = 2.
    for (const auto& c : children_) n += 1 + c->descendant_count();
    return n;
}

// The order wins only in the Tables view and only when both nodes carry one. Order 5 against order
// 3 gives 1. Every other case compares captions.
int CompareNodes(const TreeNode& a, const TreeNode& b, bool tables_view) {
    const auto& oa = a.facts().order;
    const auto& ob = b.facts().order;
    if (tables_view && oa && ob) return *oa < *ob ? -1 : 1;
    return CompareIgnoringCase(a.caption(), b.caption());
}

std::string CountedCaption(std::string_view prefix, size_t n) {
    std::string s(prefix);
    s += std::to_string(n);
    s += ')';
    return s;
}

// Starts at the node itself, so a section node returns itself; otherwise the nearest Section
// ancestor is returned.
const TreeNode* TreeNode::section_node() const {
    for (const TreeNode* n = this; n; n = n->parent_)
        if (n->facts_.kind == NodeKind::Section) return n;
    return nullptr;
}

const TreeNode* TreeNode::DeepestCovering(uint32_t offset) const {
    const auto covers = [offset](const TreeNode* n) {
        const NodeFacts& f = n->facts();
        // Written as a subtraction so that offset + length cannot overflow. A zero-length range
        // never covers anything.
        return f.has_range && offset >= f.offset && offset - f.offset < f.length;
    };
    // The start node counts only when it covers the byte itself. When no descendant covers the
    // byte, this stays the result.
    const TreeNode* found = covers(this) ? this : nullptr;
    // Descend into the last child that covers the byte: later fields sit
    // deeper in the section, and a child never leaves its parent's range.
    for (const TreeNode* n = this;;) {
        // Example: a node with range [10,20) and children A=[10,14) and B=[14,20). Offset 15 is
        // covered by B only, so the walk moves to B and goes on among B's children.
        const TreeNode* next = nullptr;
        for (const auto& c : n->children_)
            if (covers(c.get())) next = c.get();
        if (!next) return found;
        found = next;
        n = next;
    }
}

// Nodes without a range, and section nodes, change nothing. The walk stops at the first Section,
// Text or Table ancestor, which keeps its own range.
void WidenAncestors(TreeNode* node) {
    const NodeFacts& own = node->facts();
    if (!own.has_range || own.kind == NodeKind::Section) return;
    const uint32_t end = own.offset + own.length;
    for (TreeNode* p = node->parent(); p; p = p->parent()) {
        NodeFacts& f = p->facts();
        if (f.kind == NodeKind::Section || f.kind == NodeKind::Text || f.kind == NodeKind::Table)
            return;
        // An ancestor with no range yet simply takes the node's range.
        if (!f.has_range) {
            f.has_range = true;
            f.offset = own.offset;
            f.length = own.length;
            continue;
        }
        // Union of the two ranges. A parent at [8,12) and a node at [14,16) give from 8 and end
        // max(12,16)=16, so the parent becomes offset 8, length 8.
        const uint32_t from = std::min(f.offset, own.offset);
        f.length = std::max(f.offset + f.length, end) - from;
        f.offset = from;
    }
}

TextTree::TextTree() = default;

// A null parent means top_. index_ is set to the old child count, which is exactly the new node's
// position. Nodes live behind unique_ptr, so the returned pointer stays valid when the parent's
// vector grows, and it lasts until the node is deleted.
TreeNode* TextTree::AddTreeNode(TreeNode* parent, std::string text) {
    TreeNode* p = parent ? parent : &top_;
    auto node = std::make_unique<TreeNode>();
    node->caption_ = std::move(text);
    node->parent_ = p;
    node->index_ = p->children_.size();
    p->children_.push_back(std::move(node));
    return p->children_.back().get();
}

// Children are pushed in reverse so the first child is popped first, which keeps pre-order. The
// walk descends only while l < level, so nodes deeper than the wanted level are never visited.
TreeNode* TextTree::FindNodeAtLevel(std::string_view text, int level) const {
    const std::string_view wanted = TrimSpaces(text);
    // Pre-order walk without recursion: the tree can be deep.
    std::vector<std::pair<const TreeNode*, int>> stack;
    for (size_t i = top_.child_count(); i-- > 0;) stack.emplace_back(top_.child(i), 0);
    while (!stack.empty()) {
        const auto [n, l] = stack.back();
        stack.pop_back();
        if (l == level && CaptionContains(n->caption(), wanted)) return const_cast<TreeNode*>(n);
        if (l < level)
            for (size_t i = n->child_count(); i-- > 0;) stack.emplace_back(n->child(i), l + 1);
    }
    return nullptr;
}

// Looks only at the direct children and returns the first match in sibling order.
TreeNode* TextTree::FindChildNode(const TreeNode* parent, std::string_view text) {
    if (!parent) return nullptr;
    const std::string_view wanted = TrimSpaces(text);
    for (const auto& c : parent->children_)
        if (CaptionContains(c->caption(), wanted)) return c.get();
    return nullptr;
}

TreeNode* TextTree::FindKeyed(const TreeNode* parent, uint64_t key) const {
    // Key 0 means "no identity", so it never matches, even against children that also carry 0.
    if (key == 0) return nullptr;
    const TreeNode* p = parent ? parent : &top_;
    for (const auto& c : p->children_)
        if (c->facts_.key == key) return c.get();
    return nullptr;
}

// Walks up from node. It is also true when node is the ancestor itself.
bool TextTree::Contains(const TreeNode* ancestor, const TreeNode* node) {
    for (const TreeNode* n = node; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

void TextTree::DeleteChildren(TreeNode* node) {
    if (!node) return;
    // The selection is dropped only when it lies strictly below node, because node itself survives
    // with no children.
    if (selected_ && selected_ != node && Contains(node, selected_)) selected_ = nullptr;
    // Release iteratively so a very deep subtree cannot exhaust the stack.
    std::vector<std::unique_ptr<TreeNode>> pending;
    // The swap leaves node childless at once. Each popped node hands its children to pending
    // before it is destroyed, so no destructor recurses down the subtree.
    pending.swap(node->children_);
    while (!pending.empty()) {
        std::unique_ptr<TreeNode> n = std::move(pending.back());
        pending.pop_back();
        for (auto& c : n->children_) pending.push_back(std::move(c));
        n->children_.clear();
    }
}

void TextTree::Reindex(TreeNode* node, size_t from) {
    for (size_t i = from; i < node->children_.size(); ++i) node->children_[i]->index_ = i;
}

// Only the direct children are ordered. stable_sort keeps the existing order of siblings that
// compare equal. Reindex then brings each index_ back in line with the new positions.
void TextTree::Sort(TreeNode* node, bool tables_view) {
    if (!node) return;
    const auto before = [tables_view](const auto& a, const auto& b) {
        return CompareNodes(*a, *b, tables_view) < 0;
    };
    // Sorted again at every section that repeats: mostly in order already,
    // and a stable sort would still compare n log n times and allocate.
    if (std::is_sorted(node->children_.begin(), node->children_.end(), before)) return;
    std::stable_sort(node->children_.begin(), node->children_.end(), before);
    Reindex(node, 0);
}

// Sets the flag on node and on every node below it, using an explicit stack.
void TextTree::FullExpand(TreeNode* node, bool expand) {
    if (!node) return;
    std::vector<TreeNode*> stack{node};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        n->expanded_ = expand;
        for (auto& c : n->children_) stack.push_back(c.get());
    }
}

void TextTree::BeginUpdate() {
    // The post-increment makes only the step from 0 to 1 call on_update(true).
    if (update_depth_++ == 0 && on_update) on_update(true);
}

void TextTree::EndUpdate() {
    // An EndUpdate with no matching begin, at depth 0, is ignored. Only the step from 1 to 0 calls
    // on_update(false), which TreeModel uses to sync.
    if (update_depth_ > 0 && --update_depth_ == 0 && on_update) on_update(false);
}

}  // namespace zentrio
