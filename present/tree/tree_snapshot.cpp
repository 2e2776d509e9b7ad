/*
 * Stores a TextTree in bytes_ and rebuilds nodes from it. The bytes hold the captions as UTF-16,
 * one expanded flag per node and the child counts, in pre-order; each node's facts go in the same
 * order into facts_. Load reads from position_ with bounds-checked reads, and stops at the first
 * read that fails.
 */
#include "present/tree/tree_snapshot.h"

#include <string>
#include <utility>

#include "core/utf.h"

namespace zentrio {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Little-endian reader over the bytes from a start position. A read either consumes its bytes and
// returns true, or returns false and leaves the position where it was.
class Input {
  public:
    Input(const std::vector<uint8_t>& b, size_t pos) : b_(b), pos_(pos) {}
    bool u32(uint32_t& v) {
        // Two separate tests, so that size minus 4 cannot wrap when fewer than 4 bytes exist.
        if (b_.size() < 4 || pos_ > b_.size() - 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool u8(uint8_t& v) {
        if (pos_ >= b_.size()) return false;
        v = b_[pos_++];
        return true;
    }
    bool units(size_t n, std::u16string& out) {
        // Divides the remaining bytes by 2 rather than doubling n, so a huge n cannot overflow. An
        // odd trailing byte is ignored.
        if ((b_.size() - pos_) / 2 < n) return false;
        out.resize(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<char16_t>(b_[pos_ + 2 * i] | (b_[pos_ + 2 * i + 1] << 8));
        pos_ += 2 * n;
        return true;
    }
    size_t left() const { return b_.size() - pos_; }
    size_t pos() const { return pos_; }

  private:
    const std::vector<uint8_t>& b_;
    size_t pos_;
};

// Smallest serialised node: count, flag, child count.
constexpr size_t kMinNodeBytes = 4 + 1 + 4;

}  // namespace

// Layout: a u32 top-level count, then for each node in pre-order a u32 count of UTF-16 units, the
// units low byte first, one expanded byte, and a u32 child count. Children are pushed in reverse
// so the first child is written first.
void TreeSnapshot::Save(const TextTree& tree) {
    Clear();
    const TreeNode& top = tree.top();
    PutU32(bytes_, static_cast<uint32_t>(top.child_count()));
    // Explicit stack: pre-order, children in order.
    std::vector<const TreeNode*> stack;
    for (size_t i = top.child_count(); i-- > 0;) stack.push_back(top.child(i));
    while (!stack.empty()) {
        const TreeNode* n = stack.back();
        stack.pop_back();
        const std::u16string units = utf8_to_utf16(n->caption());
        PutU32(bytes_, static_cast<uint32_t>(units.size()));
        for (char16_t u : units) {
            bytes_.push_back(static_cast<uint8_t>(u & 0xFF));
            bytes_.push_back(static_cast<uint8_t>(u >> 8));
        }
        bytes_.push_back(n->expanded() ? 1 : 0);
        facts_.push_back(n->facts());
        PutU32(bytes_, static_cast<uint32_t>(n->child_count()));
        for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
    }
    position_ = bytes_.size();
}

bool TreeSnapshot::Load(TextTree& tree) {
    Input in(bytes_, position_);
    bool good = true;
    // The facts go with the nodes of a tree this snapshot saved itself.
    size_t loaded = position_ == 0 ? 0 : facts_.size();
    uint32_t top_count = 0;
    // Every node takes at least 9 bytes, so 90 remaining bytes allow at most 10 top-level nodes. A
    // larger count is rejected before anything is built.
    if (!in.u32(top_count) || top_count > in.left() / kMinNodeBytes) {
        good = false;
    } else {
        // Each frame: the parent and how many of its children are still to read.
        std::vector<std::pair<TreeNode*, uint32_t>> stack{{nullptr, top_count}};
        while (!stack.empty()) {
            if (stack.back().second == 0) {
                stack.pop_back();
                continue;
            }
            --stack.back().second;
            TreeNode* parent = stack.back().first;
            uint32_t count = 0;
            std::u16string units;
            uint8_t flag = 0;
            uint32_t children = 0;
            // A count with the top bit set is rejected as it reads as a negative int32.
            const bool count_ok = in.u32(count) && static_cast<int32_t>(count) >= 0;
            if (!count_ok || !in.units(count, units) || !in.u8(flag) || !in.u32(children) ||
                children > in.left() / kMinNodeBytes) {
                good = false;
                // Nodes added before the failing read stay in the tree.
                break;
            }
            TreeNode* n = tree.AddTreeNode(parent, utf16_to_utf8(units));
            // Only the low bit of the flag byte is used.
            n->set_expanded(flag & 1);
            if (loaded < facts_.size()) n->facts() = facts_[loaded];
            ++loaded;
            if (children) stack.emplace_back(n, children);
        }
    }
    // After a failure the position moves to the end, so a later Load reads nothing.
    position_ = good ? in.pos() : bytes_.size();
    return good;
}

}  // namespace zentrio
