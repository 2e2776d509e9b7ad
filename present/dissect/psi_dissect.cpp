// PAT, CAT and PMT in the field order of ISO/IEC 13818-1.

#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "present/dissect/mpeg_descriptors.h"

namespace zentrio {

namespace {

std::string MpegTagCaption(uint8_t tag) {
    return FieldText("tag", tag, MpegDescriptorText(tag));
}

void AddCrc(TextTree& tree, TreeNode* node, const SectionBytes& s) {
    if (node && s.crc) tree.AddTreeNode(node, CrcText(*s.crc));
}

void AddPcrPid(DissectContext& ctx, uint16_t pcr_pid) {
    if (pcr_pid != 8191) ctx.pcr_pid_list->add(pcr_pid);
}

// Program-level and ES-level descriptors of the PMT.
void PmtDescriptor(TextTree& tree, uint8_t tag, std::span<const uint8_t> payload, TreeNode* node,
                   bool es_level) {
    switch (tag) {
        case 0x09:
            CaDescriptorLines(tree, payload, node);
            return;
        case 0x0A:
            LanguageDescriptorLines(tree, payload, node);
            return;
        case 0x0E:
            MaximumBitrateLines(tree, payload, node);
            return;
        default:
            break;
    }
    if (es_level) {
        switch (tag) {
            case 0x05:
                RegistrationLines(tree, payload, node);
                return;
            case 0x56:
                TeletextLines(tree, payload, node);
                return;
            case 0x6F:
                ApplicationSignallingLines(tree, payload, node);
                return;
            default:
                break;
        }
    }
    DescriptorDataLine(tree, payload, node);
}

}  // namespace

uint16_t DissectSectionHeader(DissectContext& ctx, TreeNode* node, Bytes section) {
    Walker w(ctx.tree, section);
    return DissectSectionHeader(w, node);
}

void DissectPat(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    const SectionBytes s = SplitSection(section, true);
    Walker w(ctx.tree, s.body);
    w.Field(node, "table_id", 8);
    w.Field(node, "section_syntax_indicator", 1);
    w.Field(node, "zero", 1);
    w.Field(node, "reserved", 2);
    w.Field(node, "section_length", 12);
    w.Field(node, "transport_stream_id", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    TreeNode* loop = w.Add(w.ok() ? node : nullptr, "program_loop");
    const size_t entries = w.remaining() / 4;
    for (size_t i = 0; i < entries && w.ok(); ++i) {
        const auto number = w.Field(loop, "program_number", 16);
        TreeNode* entry = w.last();
        w.Field(entry, "reserved", 3);
        w.Field(entry, number == 0u ? "network_PID" : "program_map_PID", 13);
    }
    AddCrc(ctx.tree, node, s);
}

void DissectCat(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    const SectionBytes s = SplitSection(section, true);
    Walker w(ctx.tree, s.body);
    w.Field(node, "table_id", 8);
    w.Field(node, "section_syntax_indicator", 1);
    if (w.Read(1)) w.Add(node, "zero = 0, [0x0]");
    w.Field(node, "reserved", 2);
    w.Field(node, "section_length", 12);
    w.Field(node, "reserved", 18);
    DissectVersionAndNumbers(w, node);
    if (w.more()) {
        TreeNode* group = w.Add(node, "CAT_descriptor");
        WalkDescriptors(w, group, MpegTagCaption,
                        [&](uint8_t tag, std::span<const uint8_t> payload, TreeNode* d) {
                            if (tag == 0x09) CaDescriptorLines(ctx.tree, payload, d);
                        });
    }
    AddCrc(ctx.tree, node, s);
}

void DissectPmt(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    const SectionBytes s = SplitSection(section, true);
    Walker w(ctx.tree, s.body);
    DissectSectionHeader(w, node);
    w.Field(node, "program_number", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "reserved", 3);
    if (const auto pcr_pid = w.Field(node, "PCR_PID", 13)) AddPcrPid(ctx, uint16_t(*pcr_pid));
    w.Field(node, "reserved", 4);
    const uint32_t info_length = w.Field(node, "program_info_lengths", 12).value_or(0);
    if (w.ok() && info_length != 0) {
        TreeNode* group = w.Add(node, "program_info_descriptors");
        Walker loop(ctx.tree, w.Take(info_length));
        WalkDescriptors(loop, group, MpegTagCaption,
                        [&](uint8_t tag, std::span<const uint8_t> payload, TreeNode* d) {
                            PmtDescriptor(ctx.tree, tag, payload, d, false);
                        });
    }
    TreeNode* streams = w.Add(w.ok() ? node : nullptr, "elementary_streams");
    while (w.more()) {
        const auto type = w.Field(streams, "stream_type", 8,
                                  [](uint32_t v) { return StreamTypeText(uint8_t(v)); });
        TreeNode* stream = w.last();
        w.Field(stream, "reserved", 3);
        const auto pid = w.Field(stream, "elementary_PID", 13);
        if (type == 5u && pid) ctx.private_pid_list->add(uint16_t(*pid));
        w.Field(stream, "reserved", 4);
        const uint32_t es_length = w.Field(stream, "ES_info_length", 12).value_or(0);
        if (!w.ok() || es_length == 0) continue;
        TreeNode* group = w.Add(stream, "ES_info_descriptor");
        Walker loop(ctx.tree, w.Take(es_length));
        WalkDescriptors(loop, group, MpegTagCaption,
                        [&](uint8_t tag, std::span<const uint8_t> payload, TreeNode* d) {
                            PmtDescriptor(ctx.tree, tag, payload, d, true);
                        });
    }
    AddCrc(ctx.tree, node, s);
}

}  // namespace zentrio
