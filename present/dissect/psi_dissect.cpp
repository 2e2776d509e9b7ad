// PAT, CAT and PMT in the field order of ISO/IEC 13818-1.

#include "core/ts_ids.h"
#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "present/dissect/mpeg_descriptors.h"

namespace zentrio {

namespace {

// Adds the PCR PID to the context's list unless it equals kNoPcrPid, the value that marks a
// program without a PCR.
void AddPcrPid(DissectContext& ctx, uint16_t pcr_pid) {
    if (pcr_pid != kNoPcrPid) ctx.pcr_pid_list->add(pcr_pid);
}

// Each route sends one descriptor tag to the function that writes its lines. The CAT loop passes
// nullptr where the program and stream loops pass DescriptorDataLine.
constexpr DescriptorRoute kCatRoutes[] = {
    {0x09, CaDescriptorLines},
};

constexpr DescriptorRoute kProgramInfoRoutes[] = {
    {0x09, CaDescriptorLines},
    {0x0A, LanguageDescriptorLines},
    {0x0E, MaximumBitrateLines},
};

constexpr DescriptorRoute kEsInfoRoutes[] = {
    {0x05, RegistrationLines},   {0x09, CaDescriptorLines}, {0x0A, LanguageDescriptorLines},
    {0x0E, MaximumBitrateLines}, {0x56, TeletextLines},     {0x6F, ApplicationSignallingLines},
};

const DescriptorLoop kCatLoop{kCatRoutes, nullptr, "tag", MpegDescriptorText};
const DescriptorLoop kProgramInfoLoop{kProgramInfoRoutes, DescriptorDataLine, "tag",
                                      MpegDescriptorText};
const DescriptorLoop kEsInfoLoop{kEsInfoRoutes, DescriptorDataLine, "tag", MpegDescriptorText};

}  // namespace

// Starts the section on the context, then hands a walker over its bytes to the Walker overload and
// returns that overload's value. ShowRst uses this value as its loop length.
uint16_t DissectSectionHeader(DissectContext& ctx, TreeNode* node, Bytes section) {
    BeginSection(ctx, node, section);
    Walker w(ctx, section);
    return DissectSectionHeader(w, node);
}

// The true flag to StartSection is passed by every dissection here that ends with AddCrc; those
// that pass false add no CRC line.
void DissectPat(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    w.Field(node, "table_id", 8);
    w.Field(node, "section_syntax_indicator", 1);
    w.Field(node, "zero", 1);
    w.Field(node, "reserved", 2);
    w.Field(node, "section_length", 12);
    w.Field(node, "transport_stream_id", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    // The loop group is parented to the section node only while the walker is still reading.
    TreeNode* loop = w.Add(w.ok() ? node : nullptr, "program_loop");
    // A program entry is 16 + 3 + 13 = 32 bits, so 4 bytes. For example, 10 remaining bytes give 2
    // entries and the last 2 bytes are left unread.
    const size_t entries = w.remaining() / 4;
    for (size_t i = 0; i < entries && w.ok(); ++i) {
        const auto number = w.Field(loop, "program_number", 16);
        // The program_number line just added becomes the parent of the rest of its entry.
        TreeNode* entry = w.last();
        w.Field(entry, "reserved", 3);
        // Program number 0 carries the network PID; every other number carries its PMT PID.
        w.Field(entry, number == 0u ? "network_PID" : "program_map_PID", 13);
    }
    AddCrc(ctx, node, s);
}

void DissectCat(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    w.Field(node, "table_id", 8);
    w.Field(node, "section_syntax_indicator", 1);
    if (const auto zero = w.Read(1)) w.AddValue(node, "zero = 0, [0x0]", *zero);
    w.Field(node, "reserved", 2);
    w.Field(node, "section_length", 12);
    // These 18 reserved bits fill the place that the PAT gives to transport_stream_id and its 2
    // reserved bits (16 + 2).
    w.Field(node, "reserved", 18);
    DissectVersionAndNumbers(w, node);
    if (w.more()) {
        TreeNode* group = w.Add(node, "CAT_descriptor");
        WalkDescriptors(w, group, kCatLoop);
    }
    AddCrc(ctx, node, s);
}

void DissectPmt(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    DissectSectionHeader(w, node);
    w.Field(node, "program_number", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "reserved", 3);
    // The PCR PID is recorded only when all 13 bits were read.
    if (const auto pcr_pid = w.Field(node, "PCR_PID", 13)) AddPcrPid(ctx, uint16_t(*pcr_pid));
    w.Field(node, "reserved", 4);
    // A failed read counts as an empty program_info loop, so no descriptor group is added.
    const uint32_t info_length = w.Field(node, "program_info_lengths", 12).value_or(0);
    if (w.ok() && info_length != 0) {
        TreeNode* group = w.Add(node, "program_info_descriptors");
        // Program descriptors are walked on their own walker of info_length bytes, and the stream
        // loop then goes on with w.
        Walker loop = w.Sub(info_length, group);
        WalkDescriptors(loop, group, kProgramInfoLoop);
    }
    TreeNode* streams = w.Add(w.ok() ? node : nullptr, "elementary_streams");
    while (w.more()) {
        const auto type = w.Field(streams, "stream_type", 8,
                                  [](uint32_t v) { return StreamTypeText(uint8_t(v)); });
        TreeNode* stream = w.last();
        w.Field(stream, "reserved", 3);
        const auto pid = w.Field(stream, "elementary_PID", 13);
        // Only streams of the private-sections type have their PID collected, and only when the
        // PID field was read.
        if (type == kPrivateSectionsStreamType && pid) ctx.private_pid_list->add(uint16_t(*pid));
        w.Field(stream, "reserved", 4);
        const uint32_t es_length = w.Field(stream, "ES_info_length", 12).value_or(0);
        // When the read failed or ES_info_length is 0, no descriptor group is added and the loop
        // goes on while bytes remain.
        if (!w.ok() || es_length == 0) continue;
        TreeNode* group = w.Add(stream, "ES_info_descriptor");
        Walker loop = w.Sub(es_length, group);
        WalkDescriptors(loop, group, kEsInfoLoop);
    }
    AddCrc(ctx, node, s);
}

}  // namespace zentrio
