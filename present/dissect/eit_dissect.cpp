// EIT with its programme-guide lines.
#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "present/dissect/mpeg_descriptors.h"
#include "present/dissect/network_descriptors.h"

namespace zentrio {

namespace {

// Strips leading and trailing bytes up to and including the blank, control codes among them; the
// cast to unsigned char keeps bytes of 0x80 and above, such as UTF-8 continuation bytes, from
// comparing as negative and being stripped.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Runs only while DissectEit has an event in progress: outside it ctx.epg_line is null and the
// descriptor keeps just its tag and length lines. The layout is 3 language bytes,
// event_name_length, the name, text_length and the text, so at least 5 bytes.
void ShortEvent(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    if (p.size() < 5 || !ctx.epg_line) return;
    std::string& epg = *ctx.epg_line;
    const size_t name_length = p[3];
    // This check makes sure the text_length byte at 4 + name_length exists; the next one makes
    // sure the text fits. With 20 bytes and name_length 8, text_length sits at p[12] and may be at
    // most 7.
    if (name_length + 5 > p.size()) return;
    const size_t text_length = p[4 + name_length];
    if (name_length + text_length + 5 > p.size()) return;
    Walker d(ctx, p);
    const auto code = p.first(3);
    // The language is set before either text is decoded, so DvbText reads both with this
    // descriptor's language.
    SetLanguageCode(*ctx.text, code);
    d.AddOver(node, "ISO_639_language_code = " + Chars(code), code);
    d.AddOver(node, FieldText("event_name_length", name_length), p.subspan(3, 1));
    const std::string name = DvbText(*ctx.text, p.subspan(4, name_length), true);
    d.AddOver(node, "event_name_char = " + name, p.subspan(4, name_length));
    d.AddOver(node, FieldText("text_length", text_length), p.subspan(4 + name_length, 1));
    const std::string text = DvbText(*ctx.text, p.subspan(5 + name_length, text_length), true);
    d.AddOver(node, "text_char = " + text, p.subspan(5 + name_length, text_length));
    // The guide line gets the trimmed name, then " - " and the text only when the text is not
    // blank.
    epg += Trim(name);
    if (!Trim(text).empty()) {
        epg += " - ";
        epg += Trim(text);
    }
}

// Adds one blank and the trimmed text; a blank text adds nothing, not even the separator.
void AppendWord(std::string& epg, const std::string& text) {
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty()) return;
    epg += ' ';
    epg += trimmed;
}

// The texts of consecutive extended event descriptors are one text cut in
// pieces, possibly inside a word: a continuation (descriptor_number above 0)
// is appended as it is; a new text is set apart by a blank.
void AppendTextPiece(std::string& text, const std::string& piece, bool continuation) {
    if (!continuation && !text.empty()) text += ' ';
    text += piece;
}

// The first pass walks the item loop without adding lines, so the second pass can index p without
// checks. With length_of_items 6 the loop spans [5, 11): a description of 2 at p[5] puts
// item_length at p[8]; an item of 2 moves `at` to 11, exactly the end.
void ExtendedEvent(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    // Lengths first: a descriptor that does not add up shows tag and length only.
    if (p.size() < 6 || !ctx.epg_line || !ctx.extended_text) return;
    std::string& epg = *ctx.epg_line;
    const size_t items_length = p[4];
    if (5 + items_length + 1 > p.size()) return;
    for (size_t at = 5; at < 5 + items_length;) {
        if (at + 1 > 5 + items_length) return;
        const size_t description = p[at];
        if (at + 1 + description + 1 > 5 + items_length) return;
        const size_t item = p[at + 1 + description];
        at += 2 + description + item;
        if (at > 5 + items_length) return;
    }
    // text_length follows the item loop, and the check below needs all text bytes inside p.
    const size_t text_length = p[5 + items_length];
    if (6 + items_length + text_length > p.size()) return;

    Walker d(ctx, p);
    d.AddOver(node, FieldText("descriptor_number", p[0] >> 4), p.first(1));
    d.AddOver(node, FieldText("last_descriptor_number", p[0] & 0x0F), p.first(1));
    const auto code = p.subspan(1, 3);
    SetLanguageCode(*ctx.text, code);
    d.AddOver(node, "ISO_639_language_code = " + Chars(code), code);
    d.AddOver(node, FieldText("length_of_items", items_length), p.subspan(4, 1));
    if (items_length != 0) {
        TreeNode* loop = d.Add(node, "item_description_loop");
        unsigned number = 1;
        for (size_t at = 5; at < 5 + items_length; ++number) {
            const size_t description_length = p[at];
            const size_t item_length = p[at + 1 + description_length];
            TreeNode* entry = d.Add(loop, "item_description[" + std::to_string(number) + "]");
            d.AddOver(entry, FieldText("item_description_length", description_length),
                      p.subspan(at, 1));
            const auto description_bytes = p.subspan(at + 1, description_length);
            const std::string description = DvbText(*ctx.text, description_bytes, true);
            d.AddOver(entry, "item_description_char = " + description, description_bytes);
            d.AddOver(entry, FieldText("item_length", item_length),
                      p.subspan(at + 1 + description_length, 1));
            const auto item_bytes = p.subspan(at + 2 + description_length, item_length);
            const std::string item = DvbText(*ctx.text, item_bytes, true);
            d.AddOver(entry, "item_char = " + item, item_bytes);
            // Item descriptions and items go straight onto the guide line, while the free text is
            // gathered in extended_text and joined across descriptors.
            AppendWord(epg, description);
            AppendWord(epg, item);
            at += 2 + description_length + item_length;
        }
    }
    d.AddOver(node, FieldText("text_length", text_length), p.subspan(5 + items_length, 1));
    const auto text_bytes = p.subspan(6 + items_length, text_length);
    const std::string text = DvbText(*ctx.text, text_bytes, true);
    d.AddOver(node, "text_char = " + text, text_bytes);
    // A nonzero descriptor_number marks a continuation, so its piece joins the previous one
    // without a blank.
    AppendTextPiece(*ctx.extended_text, text, (p[0] >> 4) != 0);
}

// Each entry is 2 bytes, so an odd last byte is left out. The entry node is added before its bytes
// are read, so it is a group captioned from the first byte, and the three field lines below carry
// the ranges.
void Content(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    Walker d(ctx, p);
    const size_t entries = p.size() / 2;
    for (size_t i = 0; i < entries; ++i) {
        // A lone entry is called "content"; with several, each gets its index from 0.
        const std::string name = entries == 1 ? "content" : "content_" + std::to_string(i);
        const uint8_t nibbles = p[2 * i];
        TreeNode* entry = d.Add(node, FieldText(name, nibbles, "- " + ContentText(nibbles)));
        d.Field(entry, "content_nibble_level_1", 4);
        d.Field(entry, "content_nibble_level_2", 4);
        d.Field(entry, "user_byte", 8);
    }
}

// 0 is undefined, 1 to 15 stand for an age of rating + 3 (5 means 8 years) and higher values are
// the broadcaster's own.
std::string RatingText(uint32_t rating) {
    if (rating == 0) return "- undefined";
    if (rating <= 15) return "- minimum age = rating + 3 years";
    return "- defined by the broadcaster";
}

void ParentalRating(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    Walker d(ctx, p);
    const size_t entries = p.size() / 4;
    for (size_t i = 0; i < entries; ++i) {
        TreeNode* entry = d.Add(node, entries == 1 ? "rating" : "rating_" + std::to_string(i));
        // Take(3) consumes the country code, so this line covers exactly those three bytes.
        d.Add(entry, "country_code = " + Chars(d.Take(3)));
        d.Field(entry, "rating", 8, RatingText);
    }
}

// The 24-bit BCD duration is split into its hour, minute and second bytes, each passed to Bcd and
// joined with colons.
std::string DurationText(uint32_t bcd) {
    return Bcd(uint8_t(bcd >> 16)) + ":" + Bcd(uint8_t(bcd >> 8)) + ":" + Bcd(uint8_t(bcd));
}

// Tags not listed here go to DescriptorDataLine, and every caption gets DvbDescriptorText's name
// for the tag.
constexpr DescriptorRoute kEventRoutes[] = {
    {0x4D, ShortEvent}, {0x4E, ExtendedEvent},  {0x50, ComponentLines},
    {0x54, Content},    {0x55, ParentalRating},
};

const DescriptorLoop kEventLoop{kEventRoutes, DescriptorDataLine, "tag", DvbDescriptorText};

}  // namespace

void DissectEit(DissectContext& ctx, TreeNode* node, Bytes section,
                std::vector<std::string>& epg_lines) {
    // The EIT carries a CRC, so StartSection strips it from the body the walker reads.
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    DissectSectionHeader(w, node);
    w.Field(node, "service_id", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "transport_stream_id", 16);
    w.Field(node, "original_network_id", 16);
    w.Field(node, "segment_last_section_number", 8);
    w.Field(node, "last_table_id", 8);
    // The event group exists only when bytes remain after the header; with a null group every
    // event line below adds nothing.
    TreeNode* events = w.more() ? w.Add(node, "event_information") : nullptr;
    while (w.more()) {
        w.Field(events, "event_id", 16);
        // The event_id line becomes the event's node; it is null when event_id was missing, and
        // lines under it are then dropped.
        TreeNode* event = w.last();
        // The 40-bit start time (16-bit MJD, 24-bit BCD) is read without a line; the Add below
        // then covers its five bytes. An event cut short here or at the duration pushes no guide
        // line.
        const auto start = w.ReadWide(40);
        if (!start) break;
        const std::string start_text = UtcText(*start);
        w.Add(event, "start_time = " + start_text);
        const auto duration = w.Read(24);
        if (!duration) break;
        const std::string duration_text = DurationText(*duration);
        w.Add(event, "duration = " + duration_text);
        w.Field(event, "running_status", 3, RunningStatusText);
        w.Field(event, "free_CA_mode", 1, FreeCaText);
        const auto length = w.Field(event, "descriptors_loop_length", 12);
        if (!length) break;
        TreeNode* descriptors = w.Add(event, "EIT_descriptors_loop");
        // A guide line is start, tab, duration, tab, then whatever the event's descriptors append.
        std::string epg = start_text + "\t" + duration_text + "\t";
        std::string extended_text;
        Walker loop = w.Sub(*length, descriptors);
        // These pointers name locals of this iteration and are cleared right after the walk, so no
        // handler sees them outside it.
        ctx.epg_line = &epg;
        ctx.extended_text = &extended_text;
        WalkDescriptors(loop, descriptors, kEventLoop);
        ctx.epg_line = nullptr;
        ctx.extended_text = nullptr;
        // The joined extended text goes last, after the short event's name and text and any items.
        AppendWord(epg, extended_text);
        epg_lines.push_back(std::move(epg));
    }
    AddCrc(ctx, node, s);
}

}  // namespace zentrio
