/*
 * Turns section bytes into tree lines that each carry the byte range they came from. SplitSection
 * bounds the bytes by their own section_length and splits off the CRC; StartSection makes the node
 * the section node and sets the context's section, from which every Walker counts its origin. A
 * Walker reads bit fields through its ByteReader and, with pending_bits_, gives each line the
 * bytes read since the previous line. Once a read fails, the reader stays failed and every later
 * field is dropped. WalkDescriptors splits a loop into descriptors with Sub and passes each
 * payload to the handler routed for its tag.
 */
#include "present/dissect/field_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/utf.h"
#include "present/dissect/text_adapters.h"

namespace zentrio {

std::string FieldText(std::string_view name, uint64_t value) {
    char buf[64];
    // A 64-byte buffer is room for the name's suffix with any 64-bit value in decimal and hex.
    std::snprintf(buf, sizeof buf, " = %llu [0x%llX]", static_cast<unsigned long long>(value),
                  static_cast<unsigned long long>(value));
    std::string s(name);
    s += buf;
    return s;
}

std::string FieldText(std::string_view name, uint64_t value, std::string_view suffix) {
    std::string s = FieldText(name, value);
    s += ' ';
    s += suffix;
    return s;
}

std::string CrcText(uint32_t crc) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "CRC_32 = %u [0x%08X]", crc, crc);
    return buf;
}

std::string ByteList(std::span<const uint8_t> bytes) {
    std::string s;
    s.reserve(bytes.size() * 7);
    char buf[8];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "[0x%02X] ", b);
        s += buf;
    }
    return s;
}

std::string Chars(std::span<const uint8_t> bytes) {
    std::string s;
    for (uint8_t b : bytes) append_utf8(s, b);
    return s;
}

// Groups only the whole part and puts the sign back afterwards. For -1234567.891 with 2 decimals,
// "1234567.89" becomes "1,234,567" plus ".89", then "-1,234,567.89".
std::string GroupedFixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
    std::string digits(buf);
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : digits.substr(dot);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits after it: for "1234567"
        // that is before the 2 and the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return (value < 0 ? "-" : "") + grouped + frac;
}

std::string RunningStatusText(uint32_t code) {
    static constexpr std::string_view kTexts[8] = {
        "undefined",  "not running", "starts in a few seconds",
        "pausing",    "running",     "service off-air",
        "future use", "future use"};
    // The mask keeps the 3-bit code inside the eight-entry table.
    return std::string(kTexts[code & 7]);
}

std::string FreeCaText(uint32_t flag) {
    return flag ? "scrambled" : "not scrambled";
}

std::string UtcText(uint64_t mjd_and_bcd) {
    // The upper 16 of the 40 bits are the MJD, the lower 24 the BCD time.
    const DissectUtcTime t = DissectTime(static_cast<uint16_t>(mjd_and_bcd >> 24),
                                         static_cast<uint32_t>(mjd_and_bcd & 0xFFFFFF));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

SectionBytes SplitSection(std::span<const uint8_t> bytes, bool has_crc) {
    SectionBytes s;
    size_t n = bytes.size();
    bool whole = false;
    if (n >= 3) {
        // section_length is the low 12 bits of bytes 1 and 2, and 3 header bytes come before what
        // it counts. With 0xB0 0x11 that is 17 + 3 = 20: 25 input bytes give a whole 20-byte
        // section, while 10 give a partial one.
        const size_t declared = (static_cast<size_t>(bytes[1] & 0x0F) << 8 | bytes[2]) + 3;
        whole = n >= declared;
        n = std::min(n, declared);
    }
    s.all = bytes.first(n);
    s.whole = whole;
    s.body = s.all;
    // A CRC is taken only from a whole section with room for 4 bytes after the header; a partial
    // section keeps all its bytes as body.
    if (has_crc && whole && n >= 3 + 4) {
        const auto c = s.all.last(4);
        s.crc = static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 |
                static_cast<uint32_t>(c[2]) << 8 | c[3];
        s.body = s.all.first(n - 4);
    }
    return s;
}

void BeginSection(DissectContext& ctx, TreeNode* node, std::span<const uint8_t> section) {
    ctx.section = section;
    if (!node) return;
    NodeFacts& f = node->facts();
    f.kind = NodeKind::Section;
    f.has_range = true;
    f.offset = 0;
    f.length = static_cast<uint32_t>(section.size());
    // The CRC plays no part here; only whether section_length's bytes are all present.
    f.truncated = !SplitSection(section, false).whole;
    f.has_value = !section.empty();
    f.value = section.empty() ? 0 : section[0];
    // The version is reset so a section without DissectVersionAndNumbers keeps none from before.
    f.version.reset();
    f.section = std::make_shared<const SectionSource>(
        SectionSource{ctx.section_owner, section, ctx.section_packet, ctx.section_file_offset});
}

SectionWalk StartSection(DissectContext& ctx, TreeNode* node, std::span<const uint8_t> section,
                         bool has_crc) {
    const SectionBytes s = SplitSection(section, has_crc);
    BeginSection(ctx, node, s.all);
    return {s, Walker(ctx, s.body)};
}

void AddCrc(DissectContext& ctx, TreeNode* node, const SectionBytes& s) {
    if (!node || !s.crc) return;
    // Reading the 32 bits first makes the line's range those four bytes.
    Walker w(ctx, s.all.last(4));
    w.Read(32);
    w.AddValue(node, CrcText(*s.crc), *s.crc);
}

Walker::Walker(DissectContext& ctx, std::span<const uint8_t> bytes)
    : ctx_(ctx), r_(bytes), bytes_(bytes) {
    const auto* from = ctx.section.data();
    const auto* at = bytes.data();
    // origin_ is set only for bytes inside the context's section; otherwise lines carry no range.
    if (from && at && at >= from && at + bytes.size() <= from + ctx.section.size())
        origin_ = static_cast<size_t>(at - from);
}

TreeNode* Walker::Add(TreeNode* under, std::string text) {
    if (!under) return nullptr;
    TreeNode* node = ctx_.tree.AddTreeNode(under, std::move(text));
    const size_t to = r_.bit_position();
    NodeFacts& f = node->facts();
    f.kind = NodeKind::Group;
    // The range runs from the byte holding the first pending bit to the byte holding the last one
    // read. After table_id (8 bits), the 1-bit section_syntax_indicator gives first 1, end 2, and
    // the next 1-bit field again covers byte 1.
    if (origin_ && to > pending_bits_) {
        const size_t first = pending_bits_ / 8;
        const size_t end = (to + 7) / 8;
        f.kind = NodeKind::Field;
        f.has_range = true;
        f.offset = static_cast<uint32_t>(*origin_ + first);
        f.length = static_cast<uint32_t>(end - first);
        WidenAncestors(node);
    } else if (to > pending_bits_) {
        f.kind = NodeKind::Field;
    }
    pending_bits_ = to;
    return node;
}

TreeNode* Walker::AddOver(TreeNode* under, std::string text, std::span<const uint8_t> bytes) {
    if (!under) return nullptr;
    TreeNode* node = ctx_.tree.AddTreeNode(under, std::move(text));
    NodeFacts& f = node->facts();
    f.kind = NodeKind::Field;
    const auto* at = bytes.data();
    // An empty field keeps where it would be (a range of no bytes).
    if (origin_ && at && at >= bytes_.data() &&
        at + bytes.size() <= bytes_.data() + bytes_.size()) {
        f.has_range = true;
        f.offset = static_cast<uint32_t>(*origin_ + static_cast<size_t>(at - bytes_.data()));
        f.length = static_cast<uint32_t>(bytes.size());
        WidenAncestors(node);
    }
    return node;
}

TreeNode* Walker::AddValue(TreeNode* under, std::string text, uint64_t value) {
    TreeNode* node = Add(under, std::move(text));
    if (node) {
        node->facts().has_value = true;
        node->facts().value = value;
    }
    return node;
}

void Walker::KeepUnshown(TreeNode* under, std::string_view name, std::optional<uint64_t> value) {
    const size_t to = r_.bit_position();
    if (under && origin_ && to > pending_bits_) {
        const size_t first = pending_bits_ / 8;
        const size_t end = (to + 7) / 8;
        under->facts().unshown.push_back({std::string(name),
                                          static_cast<uint32_t>(*origin_ + first),
                                          static_cast<uint32_t>(end - first), value});
    }
    pending_bits_ = to;
}

std::optional<uint32_t> Walker::Unshown(TreeNode* under, std::string_view name, unsigned bits) {
    const auto v = Read(bits);
    if (v) KeepUnshown(under, name, *v);
    return v;
}

std::span<const uint8_t> Walker::UnshownBytes(TreeNode* under, std::string_view name, size_t n) {
    const auto bytes = Take(n);
    if (!bytes.empty()) KeepUnshown(under, name, std::nullopt);
    return bytes;
}

void Walker::MarkCut(TreeNode* node) {
    if (node) node->facts().truncated = true;
}

// Returns nothing both before the read, when the walker already failed, and after it, when the
// bits were not there.
std::optional<uint32_t> Walker::Read(unsigned bits) {
    if (!r_.ok()) return std::nullopt;
    const auto v = r_.bits(bits);
    if (!r_.ok()) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Reads like Read but keeps all 64 bits, for the 40-bit times.
std::optional<uint64_t> Walker::ReadWide(unsigned bits) {
    if (!r_.ok()) return std::nullopt;
    const auto v = r_.bits(bits);
    if (!r_.ok()) return std::nullopt;
    return v;
}

std::optional<uint32_t> Walker::Field(TreeNode* under, std::string_view name, unsigned bits) {
    const bool was_ok = ok();
    const auto v = Read(bits);
    last_ = nullptr;
    // Only the first missing field marks `under` cut short; later ones find the walker already
    // failed.
    if (v)
        last_ = AddValue(under, FieldText(name, *v), *v);
    else if (was_ok)
        MarkCut(under);
    return v;
}

std::span<const uint8_t> Walker::Take(size_t n) {
    if (!r_.ok()) return {};
    // A partly read byte counts as consumed.
    const size_t avail = std::min(n, r_.remaining() - (r_.byte_aligned() ? 0 : 1));
    // An empty take still says where it is, for the range of an empty field.
    auto s = avail ? r_.take(avail) : bytes_.subspan(std::min(r_.position(), bytes_.size()), 0);
    if (avail < n) r_.set_error();
    return s;
}

// pending_bits_ moves past the taken bytes, so the outer walker's next line does not cover them.
Walker Walker::Sub(size_t n, TreeNode* loop) {
    const auto bytes = Take(n);
    if (bytes.size() < n) MarkCut(loop);
    pending_bits_ = r_.bit_position();
    return Walker(ctx_, bytes);
}

// A linear search; the first route with the tag wins, else the loop's default.
DescriptorHandler HandlerOf(const DescriptorLoop& loop, uint8_t tag) {
    for (const DescriptorRoute& r : loop.routes)
        if (r.tag == tag) return r.handler;
    return loop.otherwise;
}

void WalkDescriptors(Walker& loop, TreeNode* group, const DescriptorLoop& routes) {
    while (loop.more()) {
        const auto tag = loop.Read(8);
        if (!tag) break;
        const uint8_t t = static_cast<uint8_t>(*tag);
        TreeNode* node =
            loop.AddValue(group,
                          routes.tag_text ? FieldText(routes.tag_name, t, routes.tag_text(t))
                                          : FieldText(routes.tag_name, t),
                          t);
        if (node) node->facts().kind = NodeKind::Descriptor;
        const auto length = loop.Field(node, "descriptor_length", 8);
        if (!length) break;
        // The payload gets a Walker of its own; the handler builds another over the same bytes,
        // whose ranges still count from the section.
        const DescriptorBytes payload = loop.Sub(*length).bytes();
        if (!node) continue;
        NodeFacts& f = node->facts();
        // The descriptor node spans its tag byte, its length byte and whatever payload was there.
        if (f.has_range) f.length = static_cast<uint32_t>(2 + payload.size());
        if (payload.size() < *length) f.truncated = true;
        if (const DescriptorHandler handler = HandlerOf(routes, t))
            handler(loop.context(), t, payload, node);
    }
}

uint16_t DissectSectionHeader(Walker& w, TreeNode* node) {
    w.Field(node, "table_id", 8);
    w.Field(node, "section_syntax_indicator", 1);
    w.Field(node, "reserved_future_use", 1);
    w.Field(node, "reserved", 2);
    return static_cast<uint16_t>(w.Field(node, "section_length", 12).value_or(0));
}

void DissectVersionAndNumbers(Walker& w, TreeNode* node) {
    const auto version = w.Field(node, "version_number", 5);
    const auto current = w.Field(node, "current_next_indicator", 1);
    // Packs the two fields into one byte: version 3 with current_next_indicator 1 gives 7.
    if (node && version && current) node->facts().version = uint8_t(*version << 1 | *current);
    w.Field(node, "section_number", 8);
    w.Field(node, "last_section_number", 8);
}

}  // namespace zentrio
