/*
 * Turns the payloads of MPEG and DVB descriptors into labelled tree lines for the descriptor
 * loops. Each handler ignores the tag it is passed and wraps the payload in a Walker, which reads
 * bit fields in order and adds lines under the given node. In the fixed-size entry loops, the
 * entry count comes from the payload size, and a leftover tail too short for a whole entry is not
 * read. The two fallbacks either show a whole payload as one byte list or keep it unshown.
 */
#include "present/dissect/mpeg_descriptors.h"

#include <array>

#include "present/dissect/text_adapters.h"

namespace zentrio {

namespace {

std::string_view TeletextTypeText(uint32_t type) {
    static constexpr std::array<std::string_view, 6> kTexts{
        "Reserved for future use", "Initial Teletext page",
        "Teletext subtitle page",  "Additional information page",
        "Programme schedule page", "Teletext subtitle page for hearing impaired people"};
    // teletext_type is five bits, so codes 6 to 31 fall back to the first text, "Reserved for
    // future use".
    return type < kTexts.size() ? kTexts[type] : kTexts[0];
}

}  // namespace

void CaDescriptorLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    d.Field(node, "CA_system_ID", 16);
    d.Field(node, "reserved", 3);
    d.Field(node, "CA_PID", 13);
    // The fixed fields fill four bytes (16 + 3 + 13 bits); a 6-byte payload adds
    // "private_data_bytes (2)" with one line per byte.
    if (d.ok() && payload.size() > 4) {
        TreeNode* group =
            d.Add(node, "private_data_bytes (" + std::to_string(payload.size() - 4) + ")");
        while (d.more()) d.Field(group, "private_data", 8);
    }
}

void LanguageDescriptorLines(DissectContext& ctx, uint8_t, DescriptorBytes payload,
                             TreeNode* node) {
    Walker d(ctx, payload);
    TreeNode* group = d.Add(node, "ISO_639_language_codes");
    // Each entry is four bytes, a three-character code and an audio_type byte; a 9-byte payload
    // gives two entries and leaves its last byte unread.
    for (size_t i = 0; i < payload.size() / 4; ++i) {
        const auto code = d.Take(3);
        TreeNode* entry = d.Add(group, "ISO_639_language_code = " + Chars(code));
        d.Field(entry, "audio_type", 8, [](uint32_t v) { return AudioTypeText(uint8_t(v)); });
    }
}

void MaximumBitrateLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    // Skips the two reserved bits; the 22-bit rate counts units of 400 bit/s, widened to 64 bits
    // before the product, so 2500 shows as 1000000 bit/s.
    d.Read(2);
    if (const auto rate = d.Read(22))
        d.AddValue(node, "maximum_bitrate = " + std::to_string(uint64_t(*rate) * 400) + " bit/s",
                   *rate);
}

void RegistrationLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    d.Field(node, "format_identifier", 32);
    // Bytes from the fifth on, after the 32-bit identifier, form one byte-list line spanning them.
    if (d.ok() && payload.size() >= 5)
        d.AddOver(node, "additional_identification_info = " + ByteList(payload.subspan(4)),
                  payload.subspan(4));
}

void TeletextLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // Only the first entry is shown; the others are kept beside the
    // descriptor's line.
    constexpr size_t kEntry = 5;
    Walker d(ctx, payload);
    const auto code = d.Take(3);
    if (!d.ok()) return;
    TreeNode* entry = d.Add(node, "ISO_639_language_code = " + Chars(code));
    d.Field(entry, "teletext_type", 5, [](uint32_t v) { return std::string(TeletextTypeText(v)); });
    d.Field(entry, "teletext_magazine_number", 3);
    d.Field(entry, "teletext_page_number", 8);
    // Each further entry is five bytes (24 + 5 + 3 + 8 bits); a trailing part shorter than that is
    // not read.
    while (d.ok() && d.remaining() >= kEntry) {
        d.UnshownBytes(node, "ISO_639_language_code", 3);
        d.Unshown(node, "teletext_type", 5);
        d.Unshown(node, "teletext_magazine_number", 3);
        d.Unshown(node, "teletext_page_number", 8);
    }
}

void ApplicationSignallingLines(DissectContext& ctx, uint8_t, DescriptorBytes payload,
                                TreeNode* node) {
    Walker d(ctx, payload);
    TreeNode* group = d.Add(node, "application_signalling");
    // Entries are three bytes (1 + 15 + 3 + 5 bits), and d.last() nests each entry's other fields
    // under its leading reserved_future_use line.
    for (size_t i = 0; i < payload.size() / 3; ++i) {
        d.Field(group, "reserved_future_use", 1);
        TreeNode* entry = d.last();
        d.Field(entry, "application_type", 15);
        d.Field(entry, "reserved_future_use", 3);
        d.Field(entry, "AIT_version_number", 5);
    }
}

void DescriptorDataLine(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    d.AddOver(node, "descriptor_data = " + ByteList(payload), payload);
}

void DescriptorDataUnshown(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    d.UnshownBytes(node, "descriptor_data", payload.size());
}

}  // namespace zentrio
