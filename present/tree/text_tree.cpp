#include "present/tree/text_tree.h"

#include <algorithm>
#include <charconv>

namespace zentrio {

namespace {

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

uint64_t ReadDecimal(std::string_view s) {
    s = TrimSpaces(s);
    uint64_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return 0;
    return v;
}

struct ScheduleKey {
    uint64_t service_id;
    uint64_t section;
};

// "EIT_schedule_actual (Service ID 9, s8)" -> {9, 8}.
std::optional<ScheduleKey> ScheduleKeyOf(std::string_view c) {
    static constexpr std::string_view kSid = "Service ID ";
    const size_t at = c.find("Service ID");
    if (at == std::string_view::npos) return std::nullopt;
    ScheduleKey key{0, 0};
    const size_t sid_from = std::min(c.size(), at + kSid.size());
    const size_t comma = c.find(',', sid_from);
    key.service_id = ReadDecimal(c.substr(
        sid_from, comma == std::string_view::npos ? std::string_view::npos : comma - sid_from));
    const size_t s_at = c.find(", s", at);
    if (s_at != std::string_view::npos && c.size() >= s_at + 3 + 1)
        key.section = ReadDecimal(c.substr(s_at + 3, c.size() - 1 - (s_at + 3)));
    return key;
}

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

bool CaptionContains(std::string_view caption, std::string_view text) {
    return caption.find(text) != std::string_view::npos;
}

}  // namespace

int TreeNode::level() const {
    int l = -1;
    for (const TreeNode* n = parent_; n; n = n->parent_) ++l;
    return l;
}

size_t TreeNode::descendant_count() const {
    size_t n = 0;
    for (const auto& c : children_) n += 1 + c->descendant_count();
    return n;
}

int CompareNodeCaptions(std::string_view a, std::string_view b, bool tables_view) {
    if (tables_view && a.starts_with("EIT_schedule") && b.starts_with("EIT_schedule")) {
        const auto ka = ScheduleKeyOf(a);
        const auto kb = ScheduleKeyOf(b);
        if (ka && kb) {
            const bool less = ka->service_id != kb->service_id ? ka->service_id < kb->service_id
                                                               : ka->section < kb->section;
            return less ? -1 : 1;
        }
    }
    return CompareIgnoringCase(a, b);
}

std::string CountedCaption(std::string_view prefix, size_t n) {
    std::string s(prefix);
    s += std::to_string(n);
    s += ')';
    return s;
}

std::optional<uint8_t> ReadShownVersion(const TreeNode* node) {
    if (!node) return std::nullopt;
    std::optional<unsigned> version;
    for (size_t i = 1; i < node->child_count(); ++i) {
        const std::string& c = node->child(i)->caption();
        if (c.starts_with("version_number")) {
            const std::string_view digits =
                c.size() > 17 ? std::string_view(c).substr(17, 2) : std::string_view();
            version = static_cast<unsigned>(ReadDecimal(digits) & 0x7F) << 1;
        } else if (version && c.starts_with("current_next_indicator")) {
            unsigned v = *version;
            if (c.size() > 25 && c[25] == '1') v |= 1;
            return static_cast<uint8_t>(v);
        }
    }
    return std::nullopt;
}

TextTree::TextTree() = default;

TreeNode* TextTree::AddTreeNode(TreeNode* parent, std::string text) {
    TreeNode* p = parent ? parent : &top_;
    auto node = std::make_unique<TreeNode>();
    node->caption_ = std::move(text);
    node->parent_ = p;
    node->index_ = p->children_.size();
    p->children_.push_back(std::move(node));
    return p->children_.back().get();
}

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

TreeNode* TextTree::FindChildNode(const TreeNode* parent, std::string_view text) {
    if (!parent) return nullptr;
    const std::string_view wanted = TrimSpaces(text);
    for (const auto& c : parent->children_)
        if (CaptionContains(c->caption(), wanted)) return c.get();
    return nullptr;
}

bool TextTree::Contains(const TreeNode* ancestor, const TreeNode* node) {
    for (const TreeNode* n = node; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

void TextTree::DeleteChildren(TreeNode* node) {
    if (!node) return;
    if (selected_ && selected_ != node && Contains(node, selected_)) selected_ = nullptr;
    // Release iteratively so a very deep subtree cannot exhaust the stack.
    std::vector<std::unique_ptr<TreeNode>> pending;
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

void TextTree::Sort(TreeNode* node, bool tables_view) {
    if (!node) return;
    std::stable_sort(node->children_.begin(), node->children_.end(),
                     [tables_view](const auto& a, const auto& b) {
                         return CompareNodeCaptions(a->caption(), b->caption(), tables_view) < 0;
                     });
    Reindex(node, 0);
}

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
    if (update_depth_++ == 0 && on_update) on_update(true);
}

void TextTree::EndUpdate() {
    if (update_depth_ > 0 && --update_depth_ == 0 && on_update) on_update(false);
}

}  // namespace zentrio
