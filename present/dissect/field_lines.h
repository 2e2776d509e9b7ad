#pragma once
// Line conventions of every dissection and the walker that reads fields and
// writes their lines. The walker never reads past its bytes: once a field is
// missing it stops, and every later field of the same walker adds nothing.
// Every line it adds carries the byte range it was read from, counted from
// the start of the context's section.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/byte_reader.h"
#include "present/dissect/dissect_context.h"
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
    bool whole = false;  // all the bytes section_length names are there
};
SectionBytes SplitSection(std::span<const uint8_t> bytes, bool has_crc);

// Makes `node` the section node of `section` (bytes from table_id on) and
// the context's section, from which every later range is counted.
void BeginSection(DissectContext& ctx, TreeNode* node, std::span<const uint8_t> section);
class Walker;
// The "CRC_32" line over the section's last four bytes.
void AddCrc(DissectContext& ctx, TreeNode* node, const SectionBytes& s);

class Walker {
  public:
    // `bytes` lie within the context's section (else lines carry no range).
    Walker(DissectContext& ctx, std::span<const uint8_t> bytes);

    ByteReader& reader() { return r_; }
    bool ok() const { return r_.ok(); }
    bool more() const { return r_.ok() && !r_.at_end(); }
    size_t remaining() const { return r_.remaining(); }
    TextTree& tree() { return ctx_.tree; }
    DissectContext& context() { return ctx_; }
    // The whole input, whatever was read.
    std::span<const uint8_t> bytes() const { return bytes_; }

    // A line under `under` (nothing under no node), over the bytes read
    // since the last line; a group (no bytes of its own) when none were.
    TreeNode* Add(TreeNode* under, std::string text);
    // A line over `bytes` of this walker's input, whatever was read.
    TreeNode* AddOver(TreeNode* under, std::string text, std::span<const uint8_t> bytes);
    // Reads `bits`; when they were there, adds "name = v [0xV]" (and the suffix).
    std::optional<uint32_t> Field(TreeNode* under, std::string_view name, unsigned bits);
    template <class Suffix>
    std::optional<uint32_t> Field(TreeNode* under, std::string_view name, unsigned bits,
                                  Suffix suffix) {
        const bool was_ok = ok();
        const auto v = Read(bits);
        last_ = nullptr;
        if (v)
            last_ = AddValue(under, FieldText(name, *v, suffix(*v)), *v);
        else if (was_ok)
            MarkCut(under);
        return v;
    }
    // The node of the last field line added (none after a missing field).
    TreeNode* last() const { return last_; }

    std::optional<uint32_t> Read(unsigned bits);
    // Fields wider than 32 bits (UTC times).
    std::optional<uint64_t> ReadWide(unsigned bits);
    // Up to n bytes; fewer remaining means the length ran past: this walker stops.
    std::span<const uint8_t> Take(size_t n);
    // A walker over the next n bytes (as Take), which the next line of this
    // one does not cover; `loop` (the loop's node) is marked cut short when
    // fewer than n were there.
    Walker Sub(size_t n, TreeNode* loop = nullptr);

    // A line with a value (the field's).
    TreeNode* AddValue(TreeNode* under, std::string text, uint64_t value);
    // Reads `bits` (at most 32) or takes n bytes and keeps them in `under`'s
    // facts as a field no line shows; the next line starts after them.
    std::optional<uint32_t> Unshown(TreeNode* under, std::string_view name, unsigned bits);
    std::span<const uint8_t> UnshownBytes(TreeNode* under, std::string_view name, size_t n);
    // Marks `node` cut short (a field it should hold was missing).
    static void MarkCut(TreeNode* node);

  private:
    void KeepUnshown(TreeNode* under, std::string_view name, std::optional<uint64_t> value);

    DissectContext& ctx_;
    ByteReader r_;
    std::span<const uint8_t> bytes_;
    std::optional<size_t> origin_;  // offset of the first byte within the section
    size_t pending_bits_ = 0;       // where the bytes of the next line start
    TreeNode* last_ = nullptr;
};

// A section's start: its bytes split off the CRC (when it has one), `node`
// begun as its section node, and a walker over the body.
struct SectionWalk {
    SectionBytes bytes;
    Walker walker;
};
SectionWalk StartSection(DissectContext& ctx, TreeNode* node, std::span<const uint8_t> section,
                         bool has_crc);

// A descriptor loop's handler of one tag: lines from the payload under the
// descriptor's node.
using DescriptorHandler = void (*)(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                                   TreeNode* node);
struct DescriptorRoute {
    uint8_t tag;
    DescriptorHandler handler;
};
// A loop's routes and what a tag not among them gets (nothing when null).
struct DescriptorLoop {
    std::span<const DescriptorRoute> routes;
    DescriptorHandler otherwise = nullptr;
    // "tag" for most loops; the TOT's says "descriptor_tag".
    std::string_view tag_name = "tag";
    // The tag's name in the caption.
    std::string (*tag_text)(uint8_t tag) = nullptr;
};
DescriptorHandler HandlerOf(const DescriptorLoop& loop, uint8_t tag);

// Walks a descriptor loop: per descriptor a node "tag = ..." under `group`,
// its "descriptor_length" line, then the lines of the loop's handler for its
// tag. A descriptor running past the loop gets the bytes there are (and is
// marked cut short), then the loop ends.
void WalkDescriptors(Walker& loop, TreeNode* group, const DescriptorLoop& routes);

uint16_t DissectSectionHeader(Walker& w, TreeNode* node);
// version_number, current_next_indicator, section_number and
// last_section_number: the run every long-form section carries. The version
// byte shown is kept in `node`'s facts.
void DissectVersionAndNumbers(Walker& w, TreeNode* node);

}  // namespace zentrio
