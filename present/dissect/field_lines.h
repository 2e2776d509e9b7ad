#pragma once
// Line conventions of every dissection and the walker that reads fields and
// writes their lines. The walker never reads past its bytes: once a field is
// missing it stops, and every later field of the same walker adds nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/byte_reader.h"
#include "present/tree/text_tree.h"

namespace zentrio {

using DescriptorBytes = std::span<const uint8_t>;

// "name = 5 [0x5]"; with a suffix "name = 5 [0x5] suffix".
std::string FieldText(std::string_view name, uint64_t value);
std::string FieldText(std::string_view name, uint64_t value, std::string_view suffix);
// "CRC_32 = 305419896 [0x12345678]".
std::string CrcText(uint32_t crc);
// "[0x01] [0xAB] " for every byte.
std::string ByteList(std::span<const uint8_t> bytes);
// Bytes taken as 8-bit characters (ISO 8859-1), in UTF-8.
std::string Chars(std::span<const uint8_t> bytes);
// running_status texts of the SDT, EIT and RST.
std::string RunningStatusText(uint32_t code);
// "scrambled" / "not scrambled".
std::string FreeCaText(uint32_t flag);
// "%04u/%02u/%02u %02u:%02u:%02u" of a 16-bit MJD and 24-bit BCD time.
std::string UtcText(uint64_t mjd_and_bcd);
// Decimal with "," grouping and exactly `decimals` decimals.
std::string GroupedFixed(double value, int decimals);

// A section's bytes bounded by its own section_length, with the CRC split off.
struct SectionBytes {
    std::span<const uint8_t> all;
    std::span<const uint8_t> body;  // without the CRC when there is one
    std::optional<uint32_t> crc;
};
SectionBytes SplitSection(std::span<const uint8_t> bytes, bool has_crc);

class Walker {
  public:
    Walker(TextTree& tree, std::span<const uint8_t> bytes) : tree_(tree), r_(bytes) {}

    ByteReader& reader() { return r_; }
    bool ok() const { return r_.ok(); }
    bool more() const { return r_.ok() && !r_.at_end(); }
    size_t remaining() const { return r_.remaining(); }
    TextTree& tree() { return tree_; }

    // A line under `under` (nothing under no node).
    TreeNode* Add(TreeNode* under, std::string text);
    // Reads `bits`; when they were there, adds "name = v [0xV]" (and the suffix).
    std::optional<uint32_t> Field(TreeNode* under, std::string_view name, unsigned bits);
    template <class Suffix>
    std::optional<uint32_t> Field(TreeNode* under, std::string_view name, unsigned bits,
                                  Suffix suffix) {
        const auto v = Read(bits);
        last_ = nullptr;
        if (v) last_ = Add(under, FieldText(name, *v, suffix(*v)));
        return v;
    }
    // The node of the last field line added (none after a missing field).
    TreeNode* last() const { return last_; }

    std::optional<uint32_t> Read(unsigned bits);
    // Fields wider than 32 bits (UTC times).
    std::optional<uint64_t> ReadWide(unsigned bits);
    // Up to n bytes; fewer remaining means the length ran past: this walker stops.
    std::span<const uint8_t> Take(size_t n);

  private:
    TextTree& tree_;
    ByteReader r_;
    TreeNode* last_ = nullptr;
};

// Walks a descriptor loop: per descriptor a node from `caption(tag)` under
// `group`, its "descriptor_length" line, then `body(tag, payload, node)`.
// A descriptor running past the loop gets the bytes there are, then the
// loop ends.
template <class Caption, class Body>
void WalkDescriptors(Walker& loop, TreeNode* group, Caption caption, Body body) {
    while (loop.more()) {
        const auto tag = loop.Read(8);
        if (!tag) break;
        TreeNode* node = loop.Add(group, caption(static_cast<uint8_t>(*tag)));
        const auto length = loop.Field(node, "descriptor_length", 8);
        if (!length) break;
        const auto payload = loop.Take(*length);
        if (node) body(static_cast<uint8_t>(*tag), payload, node);
    }
}

uint16_t DissectSectionHeader(Walker& w, TreeNode* node);
// version_number, current_next_indicator, section_number and
// last_section_number: the run every long-form section carries.
void DissectVersionAndNumbers(Walker& w, TreeNode* node);

}  // namespace zentrio
