/*
 * Tests that EIT, TDT/TOT, RST, ST, MIP and AIT bytes are dissected into trees of captions and,
 * for EIT, into tab-separated guide lines. Each test builds a Fixture (a TextTree with a "Tables"
 * root and a "section" node), feeds hand-built or captured bytes to DissectEit, ShowTdtTot,
 * ShowRst, DissectSt, DissectMip or DissectAit, and compares the rendered captions line by line.
 * The Eit, Mip and Ait builders fix every header field, so only the event, descriptor or stamp
 * bytes vary between cases. DissectEit, DissectSt, DissectMip and DissectAit write below the
 * fixture's section node, while ShowTdtTot and ShowRst add their own nodes directly under the
 * root. Tests that start with ZENTRIO_NEEDS_CAPTURES read transport stream files and cut their
 * sections with SectionsOf.
 */
#include <gtest/gtest.h>

#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "tests/present/dissect/dissect_support.h"

using namespace zentrio;
using namespace zentrio::test;

namespace {

// Fresh tree per dissection. ctx is declared after tree and so is built after it; root and node
// are the parents that the tests pass in or count.
struct Fixture {
    TextTree tree;
    DissectContext ctx{tree};
    TreeNode* root = tree.AddTreeNode(nullptr, "Tables");
    TreeNode* node = tree.AddTreeNode(root, "section");
};

// Caption expected on a DVB descriptor's own node; the helpers compare it, then render only the
// lines below it.
std::string Tag(uint8_t tag) {
    return FieldText("tag", tag, DvbDescriptorText(tag));
}

// EIT p/f actual of service 0x10 with one event per entry of `events`
// (descriptor bytes); start 2023/01/15 12:34:56 (MJD 0xEA0C... see below), 01:30:00.
std::vector<uint8_t> Eit(const std::vector<std::vector<uint8_t>>& events) {
    // Rest of the EIT after section_length: service_id 0x0010, version/current_next byte,
    // section_number 0, last_section_number 1, transport_stream_id 1, original_network_id 0x220F,
    // segment_last_section_number 1 and last_table_id 0x4E, which the first test expects as 78.
    std::vector<uint8_t> b;
    Put(b, {0x00, 0x10, 0xC1, 0x00, 0x01, 0x00, 0x01, 0x22, 0x0F, 0x01, 0x4E});
    uint16_t id = 1;
    // Each event takes 12 bytes: event_id, MJD 0xEA37 (59959), BCD 12:34:56, BCD duration
    // 01:30:00, then 0x80 for running_status 4 with free_CA_mode 0, plus the 12-bit
    // descriptors_loop_length of d.size(). For example, 300 bytes give 0x81, 0x2C.
    for (const auto& d : events) {
        // MJD 59959 = 2023/01/15.
        Put(b, {0, id++, 0xEA, 0x37, 0x12, 0x34, 0x56, 0x01, 0x30, 0x00, 0x80 | int(d.size() >> 8),
                int(d.size() & 0xFF)});
        b.insert(b.end(), d.begin(), d.end());
    }
    // 0xF0 sets section_syntax_indicator; Section appends the CRC, so the trees end with a CRC_32
    // line.
    return Section(0x4E, b, 0xF0);
}

// Guide line prefix for the fixed start and duration; the event's text follows the second tab.
const std::string kStart = "2023/01/15 12:34:56\t01:30:00\t";

// Returns the lines below the single descriptor of a one-event EIT, or {"<missing>"} when the loop
// is absent or does not hold exactly one node. The guide lines are copied out through epg when it
// is given.
std::vector<std::string> EventDescriptorLines(const std::vector<uint8_t>& d,
                                              std::vector<std::string>* epg = nullptr) {
    Fixture f;
    std::vector<std::string> lines;
    DissectEit(f.ctx, f.node, Eit({d}), lines);
    if (epg) *epg = lines;
    const TreeNode* loop = Find(f.node, "EIT_descriptors_loop");
    if (!loop || loop->child_count() != 1) return {"<missing>"};
    // Also checks that the descriptor node is captioned by its tag, since the returned lines leave
    // that caption out.
    EXPECT_EQ(loop->child(0)->caption(), Tag(d[0]));
    return Lines(loop->child(0));
}

}  // namespace

// An event without descriptors still yields one guide line holding only the times, and still shows
// an empty EIT_descriptors_loop node.
TEST(DissectEit, EventLinesAndTheGuideLineOfAnEventWithoutDescriptors) {
    Fixture f;
    std::vector<std::string> epg;
    DissectEit(f.ctx, f.node, Eit({{}}), epg);
    EXPECT_EQ(epg, (std::vector<std::string>{kStart}));
    const TreeNode* events = Find(f.node, "event_information");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->child(0)->caption(), "event_id = 1 [0x1]");
    EXPECT_EQ(Lines(events->child(0)),
              (std::vector<std::string>{
                  "start_time = 2023/01/15 12:34:56", "duration = 01:30:00",
                  "running_status = 4 [0x4] running", "free_CA_mode = 0 [0x0] not scrambled",
                  "descriptors_loop_length = 0 [0x0]", "EIT_descriptors_loop"}));
    EXPECT_TRUE(HasLine(f.node, "last_table_id = 78 [0x4E]"));
    EXPECT_TRUE(HasLine(f.node, "segment_last_section_number = 1 [0x1]"));
}

// No events means neither an event_information node nor any guide line.
TEST(DissectEit, NoEventsNoGroup) {
    Fixture f;
    std::vector<std::string> epg;
    DissectEit(f.ctx, f.node, Eit({}), epg);
    EXPECT_EQ(Find(f.node, "event_information"), nullptr);
    EXPECT_TRUE(epg.empty());
}

// Name " New" and text "  " give the guide text "New". Name "A" and text "bc " give "A - bc", so
// blanks at the edges are dropped and " - " appears only when there is text.
TEST(DissectEit, ShortEventAndItsGuideText) {
    std::vector<std::string> epg;
    EXPECT_EQ(
        EventDescriptorLines({0x4D, 0x0B, 'f', 'r', 'e', 0x04, ' ', 'N', 'e', 'w', 0x02, ' ', ' '},
                             &epg),
        (std::vector<std::string>{"descriptor_length = 11 [0xB]", "ISO_639_language_code = fre",
                                  "event_name_length = 4 [0x4]", "event_name_char =  New",
                                  "text_length = 2 [0x2]", "text_char = "}));
    EXPECT_EQ(epg, (std::vector<std::string>{kStart + "New"}));  // blank text: no " - "
    // Overwrites epg with the second event's guide line.
    EventDescriptorLines({0x4D, 0x09, 'f', 'r', 'e', 0x01, 'A', 0x03, 'b', 'c', ' '}, &epg);
    EXPECT_EQ(epg, (std::vector<std::string>{kStart + "A - bc"}));
    // Lengths that do not add up: tag and length only.
    EXPECT_EQ(EventDescriptorLines({0x4D, 0x06, 'f', 'r', 'e', 0x04, 'A', 0x00}),
              (std::vector<std::string>{"descriptor_length = 6 [0x6]"}));
}

// length_of_items 11 covers two items (3+3+2 and 1+1+1 bytes). Both items are numbered from 1 in
// the tree, and the guide text joins the non-blank pieces, each after a blank.
TEST(DissectEit, ExtendedEventItemsAndText) {
    std::vector<std::string> epg;
    const auto lines =
        EventDescriptorLines({0x4E, 0x13, 0x12, 'e', 'n',  'g', 0x0B, 0x03, 'D', 'i', 'r',
                              0x03, 'A',  'n',  'n', 0x01, ' ', 0x00, 0x02, 'T', 'x'},
                             &epg);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "descriptor_length = 19 [0x13]", "descriptor_number = 1 [0x1]",
                  "last_descriptor_number = 2 [0x2]", "ISO_639_language_code = eng",
                  "length_of_items = 11 [0xB]", "item_description_loop", "  item_description[1]",
                  "    item_description_length = 3 [0x3]", "    item_description_char = Dir",
                  "    item_length = 3 [0x3]", "    item_char = Ann", "  item_description[2]",
                  "    item_description_length = 1 [0x1]",
                  "    item_description_char = ", "    item_length = 0 [0x0]",
                  "    item_char = ", "text_length = 2 [0x2]", "text_char = Tx"}));
    // The item with a blank description and an empty value adds nothing to the guide text.
    EXPECT_EQ(epg, (std::vector<std::string>{kStart + " Dir Ann Tx"}));
}

// One text cut over several descriptors, inside a word and after a blank:
// the pieces join as they are; a second text stands apart.
TEST(DissectEit, ExtendedEventPiecesJoinWithoutAStrayBlank) {
    // Builds an extended event descriptor with no items: 6 bytes of number byte, language,
    // length_of_items 0 and text_length, then the text itself.
    auto piece = [](uint8_t number, uint8_t last, std::string_view text) {
        std::vector<uint8_t> d{
            0x4E, uint8_t(6 + text.size()), uint8_t(number << 4 | last), 'e', 'n', 'g',
            0x00, uint8_t(text.size())};
        d.insert(d.end(), text.begin(), text.end());
        return d;
    };
    std::vector<uint8_t> descriptors;
    // Pieces 0..2 of 2 form one text and are joined as they stand; the next descriptor numbered 0
    // starts a new text, which is separated by a blank.
    for (const auto& d :
         {piece(0, 2, "Jimm"), piece(1, 2, "y de "), piece(2, 2, "donner"), piece(0, 0, "Other")})
        descriptors.insert(descriptors.end(), d.begin(), d.end());
    Fixture f;
    std::vector<std::string> epg;
    DissectEit(f.ctx, f.node, Eit({descriptors}), epg);
    EXPECT_EQ(epg, (std::vector<std::string>{kStart + " Jimmy de donner Other"}));
}

// A single content entry is captioned "content". Two entries become content_0 and content_1, each
// followed by the two nibbles and user_byte, so the second entry's caption is at index 5 and its
// user_byte at index 8.
TEST(DissectEit, ContentEntriesAreNumberedOnlyWhenSeveral) {
    const auto one = EventDescriptorLines({0x54, 0x02, 0x43, 0x07});
    EXPECT_EQ(one, (std::vector<std::string>{"descriptor_length = 2 [0x2]",
                                             FieldText("content", 0x43, "- " + ContentText(0x43)),
                                             "  content_nibble_level_1 = 4 [0x4]",
                                             "  content_nibble_level_2 = 3 [0x3]",
                                             "  user_byte = 7 [0x7]"}));
    const auto two = EventDescriptorLines({0x54, 0x04, 0x10, 0x00, 0x23, 0xFF});
    EXPECT_EQ(two[1], FieldText("content_0", 0x10, "- " + ContentText(0x10)));
    EXPECT_EQ(two[5], FieldText("content_1", 0x23, "- " + ContentText(0x23)));
    EXPECT_EQ(two[8], "  user_byte = 255 [0xFF]");
}

// Fixes the actual texts of the name tables for one content code and one descriptor tag, rather
// than comparing against the table lookups.
TEST(DissectEit, NamesFromTheNameTables) {
    const auto lines = EventDescriptorLines({0x54, 0x02, 0x43, 0x07});
    EXPECT_EQ(lines[1], "content = 67 [0x43] - football/soccer");
    Fixture f;
    std::vector<std::string> epg;
    DissectEit(f.ctx, f.node, Eit({{0x4D, 0x05, 'f', 'r', 'e', 0x00, 0x00}}), epg);
    EXPECT_NE(Find(f.node, "tag = 77 [0x4D] short_event_descriptor"), nullptr);
}

// One rating entry is captioned "rating". Three 4-byte entries (length 12) become
// rating_0..rating_2, each with its country_code and rating lines, which puts the ratings at
// indices 3, 6 and 9.
TEST(DissectEit, ParentalRatingTexts) {
    EXPECT_EQ(
        EventDescriptorLines({0x55, 0x04, 'F', 'R', 'A', 0x0C}),
        (std::vector<std::string>{"descriptor_length = 4 [0x4]", "rating", "  country_code = FRA",
                                  "  rating = 12 [0xC] - minimum age = rating + 3 years"}));
    const auto several = EventDescriptorLines(
        {0x55, 0x0C, 'F', 'R', 'A', 0x00, 'D', 'E', 'U', 0x20, 'G', 'B', 'R', 0x0F});
    EXPECT_EQ(several[1], "rating_0");
    EXPECT_EQ(several[3], "  rating = 0 [0x0] - undefined");
    EXPECT_EQ(several[4], "rating_1");
    EXPECT_EQ(several[6], "  rating = 32 [0x20] - defined by the broadcaster");
    EXPECT_EQ(several[9], "  rating = 15 [0xF] - minimum age = rating + 3 years");
}

// Up to 200 sections from PID 0x12 of a capture; across all of them the number of guide lines must
// equal the number of event nodes.
TEST(DissectEit, RealEitSectionsGiveOneGuideLinePerEvent) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto ts = read_file(stream_path("tsduck/test-184.ts"));
    size_t sections = 0, events = 0, lines_seen = 0;
    for (const auto& s : SectionsOf(ts, 0x12, 200)) {
        Fixture f;
        std::vector<std::string> epg;
        DissectEit(f.ctx, f.node, s, epg);
        ++sections;
        const TreeNode* group = Find(f.node, "event_information");
        events += group ? group->child_count() : 0;
        lines_seen += epg.size();
        // Each guide line holds exactly start, duration and text, separated by two tabs.
        for (const auto& l : epg) EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 2) << l;
        // rfind with position 0 tests for a prefix: the last rendered line must be the CRC.
        EXPECT_EQ(Lines(f.node).back().rfind("CRC_32 = ", 0), 0u);
    }
    EXPECT_GT(sections, 10u);
    EXPECT_GT(events, 10u);
    EXPECT_EQ(lines_seen, events);
}

// TDT and TOT arrive in one payload, back to back. The TDT is built without CRC, and the TOT's
// local time offset byte 0x0B gives region 2, reserved 1 and polarity 1, so the offsets are shown
// negative.
TEST(ShowTdtTot, TdtAndTotNodesWithNegativeOffset) {
    Fixture f;
    std::vector<uint8_t> payload = Section(0x70, {0xEA, 0x37, 0x12, 0x00, 0x00}, 0x70, false);
    const auto tot =
        Section(0x73, {0xEA, 0x37, 0x12, 0x00, 0x00, 0xF0, 0x0F, 0x58, 0x0D, 'G',  'B',
                       'R',  0x0B, 0x01, 0x30, 0xEA, 0x38, 0x01, 0x00, 0x00, 0x00, 0x30},
                0x70);
    payload.insert(payload.end(), tot.begin(), tot.end());
    // Both bits are set on entry; the dissection clears them, which the next check expects.
    uint8_t flags = kTdtSeen | kTotSeen;
    ShowTdtTot(f.ctx, payload, flags);
    EXPECT_EQ(flags, 0);
    const TreeNode* tdt = f.tree.FindNodeAtLevel("TDT", 1);
    ASSERT_NE(tdt, nullptr);
    EXPECT_EQ(Lines(tdt).back(), "UTC_time = 2023/01/15 12:00:00");
    TreeNode* tot_node = f.tree.FindNodeAtLevel("TOT", 1);
    ASSERT_NE(tot_node, nullptr);
    const auto lines = Lines(tot_node);
    const std::vector<std::string> expected_tail = {
        "UTC_time = 2023/01/15 12:00:00",
        "descriptors_loop_length = 15 [0xF]",
        "descriptors_loop",
        "  " + FieldText("descriptor_tag", 0x58, DvbDescriptorText(0x58)),
        "    descriptor_length = 13 [0xD]",
        "    local_time_offsets",
        "      country_code = GBR",
        "        country_region_id = 2 [0x2] time zone 2",
        "        reserved = 1 [0x1]",
        "        local_time_offset_polarity = 1 [0x1]",
        "        local_time_offset = -01:30",
        "        time_of_change = 2023/01/16 01:00:00",
        "        next_time_offset = -00:30",
    };
    // Five header lines, then the expected tail, then CRC_32; the tail starts at UTC_time, at
    // index 5.
    ASSERT_GE(lines.size(), expected_tail.size() + 6);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end() - 1), expected_tail);
    EXPECT_EQ(lines.back().rfind("CRC_32 = ", 0), 0u);

    // A rewrite keeps the expansion of the node and of the nodes below it,
    // down to the country's entry, though the next TOT tells another time,
    // country and offset: the lines are found again by what they stand for.
    tot_node->set_expanded(true);
    // Expands and returns the first child whose caption is `starts` or begins with `starts` and a
    // blank. child() returns a const node, so the expansion needs a const_cast.
    const auto open = [&](const TreeNode* under, const std::string& starts) -> const TreeNode* {
        for (size_t i = 0; i < under->child_count(); ++i)
            if (const std::string& c = under->child(i)->caption();
                c == starts || c.starts_with(starts + " ")) {
                const_cast<TreeNode*>(under->child(i))->set_expanded(true);
                return under->child(i);
            }
        return nullptr;
    };
    // Opens loop, descriptor, offsets and country in turn; it yields null as soon as one level
    // cannot be found.
    const auto open_path = [&] {
        const TreeNode* loop = open(tot_node, "descriptors_loop");
        const TreeNode* descriptor = loop ? open(loop, "descriptor_tag") : nullptr;
        const TreeNode* offsets = descriptor ? open(descriptor, "local_time_offsets") : nullptr;
        return offsets ? open(offsets, "country_code") : nullptr;
    };
    ASSERT_NE(open_path(), nullptr);
    // The later TOT has another UTC time (MJD 59960 13:30:00), country IRL and offset -00:30, so
    // none of the captions on the opened path stay the same.
    const auto later =
        Section(0x73, {0xEA, 0x38, 0x13, 0x30, 0x00, 0xF0, 0x0F, 0x58, 0x0D, 'I',  'R',
                       'L',  0x0B, 0x00, 0x30, 0xEA, 0x38, 0x01, 0x00, 0x00, 0x00, 0x30},
                0x70);
    // Only the TOT bit is set this time, so no TDT is read from the payload.
    flags = kTotSeen;
    ShowTdtTot(f.ctx, later, flags);
    EXPECT_TRUE(tot_node->expanded());
    std::vector<const TreeNode*> path;
    // Follows the last child down from the loop while nodes have children; next_time_offset, which
    // has none, ends the path after four nodes.
    for (const TreeNode* n = Find(tot_node, "descriptors_loop"); n && n->child_count() > 0;
         n = n->child(n->child_count() - 1))
        path.push_back(n);
    ASSERT_EQ(path.size(), 4u);  // the loop, the descriptor, its offsets, the country
    for (const TreeNode* n : path) EXPECT_TRUE(n->expanded()) << n->caption();
    EXPECT_EQ(Lines(tot_node)[5], "UTC_time = 2023/01/16 13:30:00");
    // The rewrite reuses the TOT node instead of adding another child to the root.
    EXPECT_EQ(f.root->child_count(), 3u);  // section, TDT, TOT
}

// Time tables from PID 0x14; the bit passed is chosen by table_id, 0x70 for TDT and any other for
// TOT.
TEST(ShowTdtTot, RealTimeTablesFromCapture) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto ts = read_file(stream_path("tsduck/test-182.1.ts"));
    Fixture f;
    for (const auto& s : SectionsOf(ts, 0x14, 6)) {
        uint8_t flags = s[0] == 0x70 ? kTdtSeen : kTotSeen;
        ShowTdtTot(f.ctx, s, flags);
    }
    const TreeNode* tot = f.tree.FindNodeAtLevel("TOT", 1);
    ASSERT_NE(tot, nullptr);
    EXPECT_NE(Find(tot, "country_code = GBR"), nullptr);
    const TreeNode* tdt = f.tree.FindNodeAtLevel("TDT", 1);
    ASSERT_NE(tdt, nullptr);
    // The TDT's last child is its UTC time, expected to be in a year starting with 20.
    EXPECT_EQ(tdt->child(tdt->child_count() - 1)->caption().rfind("UTC_time = 20", 0), 0u);
}

// Two 9-byte RST entries. The last byte of each packs five reserved bits (0x1F) and the
// running_status: 0xFD gives 5 and 0xFE gives 6.
TEST(ShowRst, EntriesWithRunningStatus) {
    Fixture f;
    const auto rst = Section(0x71,
                             {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0xFD, 0x00, 0x05,
                              0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0xFE},
                             0x70, false);
    ShowRst(f.ctx, rst);
    // A second call must reuse the RST node, so the root keeps only the section and RST.
    ShowRst(f.ctx, rst);  // shown again under the same node
    TreeNode* node = f.tree.FindNodeAtLevel("RST", 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(f.root->child_count(), 2u);
    const auto lines = Lines(node);
    EXPECT_EQ(lines[4], "section_length = 18 [0x12]");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()),
              (std::vector<std::string>{
                  "running_status_loop", "  transport_stream_id = 1 [0x1]",
                  "    original_network_id = 2 [0x2]", "    service_id = 3 [0x3]",
                  "    event_id = 4 [0x4]", "    reserved_future_use = 31 [0x1F]",
                  "    running_status = 5 [0x5] service off-air", "  transport_stream_id = 5 [0x5]",
                  "    original_network_id = 6 [0x6]", "    service_id = 7 [0x7]",
                  "    event_id = 8 [0x8]", "    reserved_future_use = 31 [0x1F]",
                  "    running_status = 6 [0x6] future use"}));
}

// Three stuffing bytes after the header add no lines; flags 0x70 give section_syntax_indicator 0,
// reserved_future_use 1 and reserved 3.
TEST(DissectSt, HeaderOnly) {
    Fixture f;
    DissectSt(f.ctx, f.node, Section(0x72, {0xFF, 0xFF, 0xFF}, 0x70, false));
    EXPECT_EQ(Lines(f.node), (std::vector<std::string>{
                                 "table_id = 114 [0x72]", "section_syntax_indicator = 0 [0x0]",
                                 "reserved_future_use = 1 [0x1]", "reserved = 3 [0x3]",
                                 "section_length = 3 [0x3]"}));
}

namespace {

// MIP packet bytes: header, synchronization_id, section_length, fields, CRC.
std::vector<uint8_t> Mip(uint32_t stamp, uint8_t sync_id = 0) {
    // A 188-byte packet header with PUSI set on PID 21, then synchronization_id, section_length 19
    // (every byte after it up to the end of the CRC), a 16-bit pointer of 64, and periodic_flag 1.
    std::vector<uint8_t> m = {0x47, 0x40, 0x15, 0x10, sync_id, 0x13, 0x00, 0x40, 0x80, 0x00};
    // The 24-bit stamp in units of 100 ns, then maximum_delay 0x0F4240, which is 1000000 or 100
    // ms.
    Put(m, {int(stamp >> 16), int((stamp >> 8) & 0xFF), int(stamp & 0xFF), 0x0F, 0x42, 0x40});
    Put(m, {0x9A, 0x16, 0x80, 0x00, 0x00});  // tps_mip, individual_addressing_length 0
    // Shown as CRC_32 exactly as given, 0xDEADBEEF.
    Put(m, {0xDE, 0xAD, 0xBE, 0xEF});
    return m;
}

}  // namespace

// Stamp texts are in milliseconds at 100 ns a unit: 123456 gives 12.3456 ms, and the 24-bit
// maximum 16777215 gives 1,677.7215 ms with a thousands separator.
TEST(DissectMip, LinesAndTimeStampText) {
    Fixture f;
    EtrCounters etr;
    f.ctx.etr = &etr;
    DissectMip(f.ctx, f.node, Mip(123456));
    EXPECT_EQ(
        Lines(f.node),
        (std::vector<std::string>{
            "transport_packet_header = 1195382032 [0x47401510]",
            "synchronization_id = 0 [0x0] SFN synchronization", "section_length = 19 [0x13]",
            "pointer = 64 [0x40]", "periodic_flag = 1 [0x1]", "future_use = 0 [0x0]",
            "synchronization_time_stamp = 123456 [0x1E240] 12.3456 ms",
            "maximum_delay = 1000000 [0xF4240] 100.0000 ms", "constellation = 2 [0x2] 64-QAM",
            "hierarchy_interleaving = 3 [0x3] α = 4, native interleaver", "code_rate = 2 [0x2] 3/4",
            "guard_interval = 0 [0x0] 1/32", "transmission_mode = 1 [0x1] 8K mode",
            "bandwidth = 1 [0x1] 8 MHz", "priority = 1 [0x1] HP-High Priority",
            "DVB-H_signalling = 1 [0x1]", "future_use= 0 [0x0]",
            "individual_addressing_length= 0 [0x0]", "CRC_32 = 3735928559 [0xDEADBEEF]"}));
    Fixture g;
    DissectMip(g.ctx, g.node, Mip(16777215, 3));
    // A synchronization_id of 3 gets no text, unlike 0.
    EXPECT_EQ(g.node->child(1)->caption(), "synchronization_id = 3 [0x3]");
    EXPECT_EQ(g.node->child(6)->caption(),
              "synchronization_time_stamp = 16777215 [0xFFFFFF] 1,677.7215 ms");
}

// Each case runs a fresh fixture with its own counters. Errors are counted only once three stamps
// have been seen, by comparing two consecutive steps in whole milliseconds.
TEST(DissectMip, TimingCheckOnThreeConsecutiveStamps) {
    struct Case {
        std::vector<uint32_t> stamps;  // units of 100 ns
        int errors;
    };
    // Stamps wrap at 10000000 units (one second), so 8000000 to 0 is a 200 ms step. A step of
    // 201.5 ms (15000 units past the wrap) differs from 200 ms, while 200.1 ms does not.
    const std::vector<Case> cases = {
        {{1000000, 3000000}, 0},                    // two values: no check yet
        {{1000000, 3000000, 5000000}, 0},           // 200 ms steps
        {{1000000, 3000000, 5100000}, 1},           // 200 then 210
        {{1000000, 3000000, 5000000, 7500000}, 1},  // window shifts
        {{6000000, 8000000, 0}, 0},                 // wraps at one second: 200, 200
        {{6000000, 8000000, 1000}, 0},              // 200.1 truncates to 200
        {{6000000, 8000000, 15000}, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        EtrCounters etr;
        f.ctx.etr = &etr;
        for (uint32_t s : c.stamps) DissectMip(f.ctx, f.node, Mip(s));
        EXPECT_EQ(etr.get(Etr::MipTimingError), c.errors) << c.stamps.size();
    }
    EXPECT_TRUE(MipTimingStepsDiffer(600, 800, 0.5) == false);
}

// The three first packets on PID 21 are dissected; the children are deleted before each, so only
// the last one stays for the checks.
TEST(DissectMip, RealMipFromCapture) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto ts = read_file(stream_path("tsduck/test-108.ts"));
    Fixture f;
    size_t seen = 0;
    for (size_t at = 0; at + 188 <= ts.size() && seen < 3; at += 188) {
        const uint8_t* p = ts.data() + at;
        if (((p[1] & 0x1F) << 8 | p[2]) != 21) continue;
        f.tree.DeleteChildren(f.node);
        // 6 + section_length covers the packet header through the end of the CRC.
        DissectMip(f.ctx, f.node, std::span<const uint8_t>(p, 6 + p[5]));
        ++seen;
    }
    ASSERT_GT(seen, 0u);
    EXPECT_EQ(Lines(f.node)[1], "synchronization_id = 0 [0x0] SFN synchronization");
    EXPECT_EQ(Lines(f.node).back().rfind("CRC_32 = ", 0), 0u);
}

namespace {

// AIT with application_type 16 and test flag 0, one common descriptor (tag 0x14, one 0x00 byte),
// and one application: organisation_id 10, application_id 5, control code 1, then
// `app_descriptors`.
std::vector<uint8_t> Ait(const std::vector<uint8_t>& app_descriptors) {
    std::vector<uint8_t> b;
    Put(b, {0x00, 0x10, 0xC3, 0x00, 0x00, 0xF0, 0x03, 0x14, 0x01, 0x00});
    // application_loop_length counts 9 bytes of identifier, control code and descriptors length,
    // plus the descriptors themselves.
    const size_t loop = 9 + app_descriptors.size();
    Put(b, {0xF0 | int(loop >> 8), int(loop & 0xFF), 0x00, 0x00, 0x00, 0x0A, 0x00, 0x05, 0x01,
            0xF0 | int(app_descriptors.size() >> 8), int(app_descriptors.size() & 0xFF)});
    b.insert(b.end(), app_descriptors.begin(), app_descriptors.end());
    return Section(0x74, b);
}

// Like EventDescriptorLines, but for the single application descriptor, whose caption is checked
// against the AIT descriptor names.
std::vector<std::string> AppDescriptorLines(const std::vector<uint8_t>& d) {
    Fixture f;
    DissectAit(f.ctx, f.node, Ait(d));
    const TreeNode* group = Find(f.node, "application_descriptors");
    if (!group || group->child_count() != 1) return {"<missing>"};
    EXPECT_EQ(group->child(0)->caption(), FieldText("tag", d[0], AitDescriptorText(d[0])));
    return Lines(group->child(0));
}

}  // namespace

// Fixes the indices of the header, the common loop and the application lines; the last line,
// CRC_32, is left out of the comparison.
TEST(DissectAit, HeaderCommonLoopAndApplication) {
    Fixture f;
    DissectAit(f.ctx, f.node, Ait({}));
    const auto lines = Lines(f.node);
    EXPECT_EQ(lines[5], "test_application_flag = 0 [0x0]");
    EXPECT_EQ(lines[6], FieldText("application_type", 16, ApplicationTypeText(16)));
    EXPECT_EQ(lines[13], "common_descriptors_length = 3 [0x3]");
    EXPECT_EQ(lines[14], "common_descriptors");
    EXPECT_EQ(lines[15], "  " + FieldText("tag", 0x14, MpegDescriptorText(0x14)));
    EXPECT_EQ(lines[17], "    descriptor_data = [0x00] ");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 18, lines.end() - 1),
              (std::vector<std::string>{
                  "reserved_future_use = 15 [0xF]", "application_loop_length = 9 [0x9]",
                  "applications", "  organisation_id = 10 [0xA]", "    application_id = 5 [0x5]",
                  "    application_control_code = 1 [0x1] AUTOSTART",
                  "    reserved_future_use = 15 [0xF]",
                  "    application_descriptors_loop_length = 0 [0x0]"}));
}

// Two 5-byte profiles (versions 1.2.3 and 1.2.9): the flags, priority and labels then sit indented
// under application_profiles. With a profiles length of 0 they stay at the top level, and no label
// line appears when no bytes are left.
TEST(DissectAit, ApplicationDescriptors) {
    EXPECT_EQ(AppDescriptorLines({0x00, 0x0E, 0x0A, 0x00, 0x01, 0x01, 0x02, 0x03, 0x00, 0x01, 0x01,
                                  0x02, 0x09, 0xE0, 0x05, 0x01}),
              (std::vector<std::string>{
                  "descriptor_length = 14 [0xE]", "application_profiles_length = 10 [0xA]",
                  "application_profiles", "  application_profile = 1 [0x1]",
                  "    version.major = 1 [0x1]", "    version.minor = 2 [0x2]",
                  "    version.micro = 3 [0x3]", "  application_profile = 1 [0x1]",
                  "    version.major = 1 [0x1]", "    version.minor = 2 [0x2]",
                  "    version.micro = 9 [0x9]", "  service_bound_flag = 1 [0x1]",
                  "  visibility = 3 [0x3] VISIBLE_ALL", "  reserved_future_use = 0 [0x0]",
                  "  application_priority = 5 [0x5]", "  transport_protocol_labels",
                  "    transport_protocol_label = 1 [0x1]"}));
    EXPECT_EQ(AppDescriptorLines({0x00, 0x03, 0x00, 0x40, 0x01}),
              (std::vector<std::string>{
                  "descriptor_length = 3 [0x3]", "application_profiles_length = 0 [0x0]",
                  "service_bound_flag = 0 [0x0]", "visibility = 2 [0x2] reserved_future_use",
                  "reserved_future_use = 0 [0x0]", "application_priority = 1 [0x1]"}));
    // The language code is shown with its three bytes in hex, and each name hangs under its
    // language.
    EXPECT_EQ(AppDescriptorLines({0x01, 0x06, 'e', 'n', 'g', 0x02, 'H', 'i'}),
              (std::vector<std::string>{"descriptor_length = 6 [0x6]", "application_profiles",
                                        "  ISO_639_language_code = eng [0x656E67]",
                                        "    application_name_length = 2 [0x2]",
                                        "    application_name = Hi"}));
    // For protocol 3 the selector's length-prefixed text is shown as text; for protocol 1 the
    // selector bytes are shown in hex.
    EXPECT_EQ(AppDescriptorLines({0x02, 0x08, 0x00, 0x03, 0x01, 0x04, 'h', 't', 't', 'p'}),
              (std::vector<std::string>{"descriptor_length = 8 [0x8]",
                                        FieldText("protocol_id", 3, TransportProtocolText(3)),
                                        "transport_protocol_label = 1 [0x1]", "selector = http"}));
    EXPECT_EQ(
        AppDescriptorLines({0x02, 0x05, 0x00, 0x01, 0x01, 0x01, 0x02}),
        (std::vector<std::string>{
            "descriptor_length = 5 [0x5]", FieldText("protocol_id", 1, TransportProtocolText(1)),
            "transport_protocol_label = 1 [0x1]", "selector_bytes = [0x01] [0x02] "}));
    EXPECT_EQ(AppDescriptorLines({0x15, 0x05, 'a', '.', 'h', 't', 'm'}),
              (std::vector<std::string>{"descriptor_length = 5 [0x5]", "initial_path = a.htm"}));
    // Each boundary extension is length-prefixed and its group is numbered from 1.
    EXPECT_EQ(AppDescriptorLines({0x17, 0x06, 0x02, 0x01, 'x', 0x02, 'y', 'z'}),
              (std::vector<std::string>{
                  "descriptor_length = 6 [0x6]", "boundary_extension_count = 2 [0x2]",
                  "boundary_extension_1", "  boundary_extension_length = 1 [0x1]",
                  "  boundary_extension = x", "boundary_extension_2",
                  "  boundary_extension_length = 2 [0x2]", "  boundary_extension = yz"}));
}

// An HTTP selector shows its base URL; the extensions after it are kept
// beside the descriptor's line.
TEST(DissectAit, HttpUrlExtensionsAreKeptWithoutLines) {
    // Offsets are counted from the descriptor's tag byte: the count is at +7, then each length and
    // its bytes follow. Bytes without a value show only their offset and length.
    Fixture f;
    DissectAit(
        f.ctx, f.node,
        Ait({0x02, 0x0D, 0x00, 0x03, 0x01, 0x01, 'h', 0x02, 0x01, 'a', 0x02, 'b', 'c', 0x01, 'd'}));
    const TreeNode* group = Find(f.node, "application_descriptors");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Lines(group->child(0)).back(), "selector = h");
    EXPECT_EQ(Unshown(group->child(0)),
              (std::vector<std::string>{
                  "URL_extension_count = 2 at +7/1", "URL_extension_length = 1 at +8/1",
                  "URL_extension_byte at +9/1", "URL_extension_length = 2 at +10/1",
                  "URL_extension_byte at +11/2"}));
}

// At most two sections are taken from each of the three PIDs, and those whose table_id is not 0x74
// are skipped. At least one AIT must be dissected in total.
TEST(DissectAit, RealAitsFromCapture) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto ts = read_file(stream_path("tsduck/test-018.ts"));
    size_t shown = 0;
    for (uint16_t pid : {0x1EC5, 0x1EC6, 0x1EC7}) {
        for (const auto& s : SectionsOf(ts, pid, 2)) {
            if (s[0] != 0x74) continue;
            Fixture f;
            DissectAit(f.ctx, f.node, s);
            EXPECT_NE(Find(f.node, "applications"), nullptr);
            EXPECT_EQ(Lines(f.node).back().rfind("CRC_32 = ", 0), 0u);
            ++shown;
        }
    }
    EXPECT_GT(shown, 0u);
}
