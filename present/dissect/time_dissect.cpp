// RST, TDT/TOT and stuffing: the RST and time branches keep their own nodes.
#include <cstdio>
#include <vector>

#include "core/ts_ids.h"
#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "present/dissect/mpeg_descriptors.h"
#include "present/tree/node_keys.h"

namespace zentrio {

namespace {

// Finds the root's child of `role` and empties it, or adds it under the
// root. Returns the node and whether it was expanded.
TreeNode* OwnNode(TextTree& tree, TreeRole role, std::string_view caption, bool& was_expanded) {
    // Reset first, so a missing root or a newly added node reports "not expanded".
    was_expanded = false;
    TreeNode* root = tree.first();
    if (!root) return nullptr;
    TreeNode* node = tree.FindKeyed(root, NodeKey(role));
    if (node) {
        was_expanded = node->expanded();
        // Only the children are deleted, so the node keeps its key and its place under the root.
        tree.DeleteChildren(node);
        return node;
    }
    node = tree.AddTreeNode(root, std::string(caption));
    // The key lets the next call find this node again instead of adding a second one.
    node->facts().key = NodeKey(role);
    return node;
}

// A line of the section told apart from its siblings by what it stands for
// (its kind, where its bytes start and the value it holds), not by its
// caption, which carries the time and changes with every section.
struct LineMark {
    NodeKind kind;
    bool has_range;
    uint32_t offset;
    bool has_value;
    uint64_t value;

    // Offset and value are zeroed when absent, so two marks compare equal without looking at
    // leftover numbers.
    explicit LineMark(const NodeFacts& f)
        : kind(f.kind),
          has_range(f.has_range),
          offset(f.has_range ? f.offset : 0),
          has_value(f.has_value),
          value(f.has_value ? f.value : 0) {}
    bool operator==(const LineMark&) const = default;
};
// The marks from below the section node down to an expanded line, to expand
// it again after a rewrite.
using LinePath = std::vector<LineMark>;

// Depth first, only lines with children are visited. The path is pushed before recursing and
// popped after, so each recorded path runs from just below the section node. A collapsed line's
// expanded descendants are still recorded.
void CollectExpanded(const TreeNode* node, LinePath& path, std::vector<LinePath>& out) {
    for (size_t i = 0; i < node->child_count(); ++i) {
        const TreeNode* c = node->child(i);
        if (c->child_count() == 0) continue;
        path.emplace_back(c->facts());
        if (c->expanded()) out.push_back(path);
        CollectExpanded(c, path, out);
        path.pop_back();
    }
}

// At each level a path takes the first child whose mark matches. If a line is gone from the new
// section, that path is dropped, and only the line at the end of a path is expanded.
void ExpandPaths(TreeNode* node, const std::vector<LinePath>& paths) {
    for (const LinePath& path : paths) {
        TreeNode* n = node;
        for (const LineMark& mark : path) {
            TreeNode* next = nullptr;
            for (size_t i = 0; i < n->child_count() && !next; ++i)
                if (LineMark(n->child(i)->facts()) == mark) next = n->child(i);
            n = next;
            if (!n) break;
        }
        if (n) n->set_expanded(true);
    }
}

// Offsets of the first TDT and the first TOT in the time record's bytes.
struct TimeSections {
    std::optional<size_t> tdt;
    std::optional<size_t> tot;
};

// Walks sections placed back to back: 3 header bytes plus the 12-bit section_length. Length bytes
// 0x70 0x05 give 5, so the next section starts 8 bytes on. The walk stops at the first byte that
// is neither table id, or when fewer than 3 bytes remain.
TimeSections FindTimeSections(Bytes payload) {
    TimeSections found;
    size_t at = 0;
    while (at + 3 <= payload.size()) {
        const uint8_t id = payload[at];
        if (id != kTdtTableId && id != kTotTableId) break;
        if (id == kTdtTableId && !found.tdt) found.tdt = at;
        if (id == kTotTableId && !found.tot) found.tot = at;
        at += 3 + ((payload[at + 1] & 0x0F) << 8 | payload[at + 2]);
    }
    return found;
}

// Polarity 1 gives "-". The high byte is the hours and the low byte the minutes, so 0x0130 with
// polarity 0 gives "+" + Bcd(0x01) + ":" + Bcd(0x30).
std::string OffsetText(uint32_t polarity, uint32_t bcd) {
    return std::string(polarity ? "-" : "+") + Bcd(uint8_t(bcd >> 8)) + ":" + Bcd(uint8_t(bcd));
}

// Each entry is 3 + 1 + 2 + 5 + 2 = 13 bytes: country code, region and polarity byte, offset, time
// of change, next offset. One polarity signs both offsets.
void LocalTimeOffsets(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    TreeNode* offsets = d.Add(node, "local_time_offsets");
    while (d.more()) {
        TreeNode* entry = d.Add(offsets, "country_code = " + Chars(d.Take(3)));
        // The country line is added before this check; a short read then ends the loop.
        if (!d.ok()) break;
        d.Field(entry, "country_region_id", 6, [](uint32_t v) {
            return v == 0 ? std::string("no time zone extension used")
                          : "time zone " + std::to_string(v);
        });
        d.Field(entry, "reserved", 1);
        // A missing polarity bit counts as positive.
        const uint32_t polarity = d.Field(entry, "local_time_offset_polarity", 1).value_or(0);
        if (const auto offset = d.Read(16))
            d.Add(entry, "local_time_offset = " + OffsetText(polarity, *offset));
        if (const auto change = d.ReadWide(40))
            d.Add(entry, "time_of_change = " + UtcText(*change));
        if (const auto next = d.Read(16))
            d.Add(entry, "next_time_offset = " + OffsetText(polarity, *next));
    }
}

constexpr DescriptorRoute kTotRoutes[] = {
    {0x58, LocalTimeOffsets},
};
// Only the local time offset descriptor is routed; other tags go to DescriptorDataLine.
const DescriptorLoop kTotLoop{kTotRoutes, DescriptorDataLine, "descriptor_tag", DvbDescriptorText};

void ShowTdt(DissectContext& ctx, Bytes section) {
    TextTree& tree = ctx.tree;
    // The bracket is held across the whole rewrite of the tree.
    UpdateBracket bracket(tree);
    bool expanded = false;
    TreeNode* node = OwnNode(tree, TreeRole::Tdt, "TDT", expanded);
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, false);
    DissectSectionHeader(w, node);
    if (const auto utc = w.ReadWide(40)) w.Add(node, "UTC_time = " + UtcText(*utc));
    // The node's children were rebuilt, so its earlier expanded state is put back.
    node->set_expanded(expanded);
}

void ShowTot(DissectContext& ctx, Bytes section) {
    TextTree& tree = ctx.tree;
    UpdateBracket bracket(tree);
    // Expanded lines must be collected before OwnNode deletes the old children.
    TreeNode* old = tree.first() ? tree.FindKeyed(tree.first(), NodeKey(TreeRole::Tot)) : nullptr;
    std::vector<LinePath> expanded_below;
    if (old) {
        LinePath path;
        CollectExpanded(old, path, expanded_below);
    }
    bool expanded = false;
    TreeNode* node = OwnNode(tree, TreeRole::Tot, "TOT", expanded);
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    DissectSectionHeader(w, node);
    if (const auto utc = w.ReadWide(40)) w.Add(node, "UTC_time = " + UtcText(*utc));
    // The 4 reserved bits are skipped without a line of their own.
    w.Read(4);
    const auto loop_length = w.Field(node, "descriptors_loop_length", 12);
    if (loop_length) {
        TreeNode* group = w.Add(node, "descriptors_loop");
        Walker loop = w.Sub(*loop_length, group);
        WalkDescriptors(loop, group, kTotLoop);
    }
    AddCrc(ctx, node, s);
    // Re-expands matching lines only once the whole section, CRC included, has been rebuilt.
    ExpandPaths(node, expanded_below);
    node->set_expanded(expanded);
}

}  // namespace

void ShowRst(DissectContext& ctx, Bytes section) {
    TextTree& tree = ctx.tree;
    UpdateBracket bracket(tree);
    bool expanded = false;
    TreeNode* node = OwnNode(tree, TreeRole::Rst, "RST", expanded);
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, false);
    const uint16_t length = DissectSectionHeader(w, node);
    if (w.ok() && length != 0) {
        TreeNode* loop = w.Add(node, "running_status_loop");
        // Each entry is 4 × 16 + 5 + 3 = 72 bits, 9 bytes, so a length of 20 gives 2 entries. The
        // loop also stops early when bytes run out.
        for (size_t i = 0; i < length / 9u && w.more(); ++i) {
            w.Field(loop, "transport_stream_id", 16);
            TreeNode* entry = w.last();
            w.Field(entry, "original_network_id", 16);
            w.Field(entry, "service_id", 16);
            w.Field(entry, "event_id", 16);
            w.Field(entry, "reserved_future_use", 5);
            w.Field(entry, "running_status", 3, RunningStatusText);
        }
    }
    node->set_expanded(expanded);
}

// Each seen flag asks for one redraw and is cleared even when its table is absent from the
// payload. Only the first TDT and the first TOT are shown.
void ShowTdtTot(DissectContext& ctx, Bytes payload, uint8_t& flags) {
    const TimeSections found = FindTimeSections(payload);
    if (flags & kTdtSeen) {
        if (found.tdt) ShowTdt(ctx, payload.subspan(*found.tdt));
        flags = static_cast<uint8_t>(flags & ~kTdtSeen);
    }
    if (flags & kTotSeen) {
        if (found.tot) ShowTot(ctx, payload.subspan(*found.tot));
        flags = static_cast<uint8_t>(flags & ~kTotSeen);
    }
}

void DissectSt(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, false);
    // Only the common header is shown; the stuffing bytes get no lines.
    DissectSectionHeader(w, node);
}

}  // namespace zentrio
