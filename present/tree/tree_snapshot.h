#pragma once
// A view's tree kept in memory while another view is shown. Per node: a
// 32-bit count of UTF-16 code units and the caption's code units, then the
// node's expanded flag and its child count; children follow in order.
// Little-endian throughout. The nodes' facts are kept beside the bytes, in
// the same order, for the tree this snapshot saved.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "present/tree/text_tree.h"

namespace zentrio {

class TreeSnapshot {
  public:
    // Holds a tree when its position is not 0 (left at the end after a save
    // or a load).
    bool holds_tree() const { return position_ != 0; }
    void Clear() {
        bytes_.clear();
        facts_.clear();
        position_ = 0;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t position() const { return position_; }
    void set_position(size_t p) { position_ = p; }

    // Clears, then writes every node of `tree`.
    void Save(const TextTree& tree);
    // Reads from the current position into `tree` (appending under its top).
    // Returns false on malformed or truncated data; whatever was read stays.
    bool Load(TextTree& tree);

    // For tests and tools: raw bytes in, position 0.
    void Assign(std::vector<uint8_t> bytes) {
        bytes_ = std::move(bytes);
        facts_.clear();
        position_ = 0;
    }

  private:
    std::vector<uint8_t> bytes_;
    std::vector<NodeFacts> facts_;
    size_t position_ = 0;
};

}  // namespace zentrio
