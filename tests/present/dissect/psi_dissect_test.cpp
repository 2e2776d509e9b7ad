/*
 * Feeds hand-built PAT, CAT and PMT sections, and one PMT taken from a capture file, through the
 * dissectors and compares the caption lines they add under a section node. Helpers build section
 * bodies byte by byte and wrap them with Section(), which the expected lines show adds the common
 * header fields and a trailing CRC_32. Besides lines, the tests check side effects on the shared
 * DissectContext: the PCR and private PID lists and the section facts. Each test builds its own
 * Fixture, so the tree and the PID lists start empty.
 */
#include <gtest/gtest.h>

#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "tests/present/dissect/dissect_support.h"

using namespace zentrio;
using namespace zentrio::test;

namespace {

// Member order matters: ctx is bound to tree and node is created from tree, so tree must be
// declared first; node is a "section" node under a "Tables" root, and all dissector output goes
// below it.
struct Fixture {
    TextTree tree;
    DissectContext ctx{tree};
    TreeNode* node = tree.AddTreeNode(tree.AddTreeNode(nullptr, "Tables"), "section");
};

// Expected caption of a descriptor node: the tag field followed by the descriptor's name from the
// MPEG descriptor name table.
std::string Tag(uint8_t tag) {
    return FieldText("tag", tag, MpegDescriptorText(tag));
}

// PMT body after section_length: program 1, version 3, PCR_PID, program info, streams.
std::vector<uint8_t> Pmt(uint16_t pcr_pid, const std::vector<uint8_t>& program_info,
                         const std::vector<uint8_t>& streams) {
    std::vector<uint8_t> b;
    // 0x00 0x01 is program 1; 0xC7 splits into reserved 3, version 00011 = 3 and current_next 1;
    // the two zero bytes are section_number and last_section_number; PCR_PID and
    // program_info_length get their reserved high bits set with 0xE0 and 0xF0.
    Put(b, {0x00, 0x01, 0xC7, 0x00, 0x00, 0xE0 | (pcr_pid >> 8), pcr_pid & 0xFF,
            0xF0 | int(program_info.size() >> 8), int(program_info.size() & 0xFF)});
    b.insert(b.end(), program_info.begin(), program_info.end());
    b.insert(b.end(), streams.begin(), streams.end());
    return Section(0x02, b);
}

// Builds one elementary-stream loop entry: stream_type, PID with three reserved bits set,
// ES_info_length with four reserved bits set, then the descriptor bytes; PID 0x101 with no
// descriptors gives 06 E1 01 F0 00 for type 6.
std::vector<uint8_t> Stream(uint8_t type, uint16_t pid, const std::vector<uint8_t>& info) {
    std::vector<uint8_t> s{type, uint8_t(0xE0 | (pid >> 8)), uint8_t(pid & 0xFF),
                           uint8_t(0xF0 | (info.size() >> 8)), uint8_t(info.size() & 0xFF)};
    s.insert(s.end(), info.begin(), info.end());
    return s;
}

}  // namespace

TEST(DissectPat, EveryLineInOrder) {
    Fixture f;
    // TS id 0x1234, version 5, current; programs 0 -> 16 and 1 -> 0x100.
    const auto pat = Section(
        0x00, {0x12, 0x34, 0xCB, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x10, 0x00, 0x01, 0xE1, 0x00});
    // section_length 17 is the 13 body bytes plus 4 CRC bytes; 0xCB splits into reserved 3,
    // version 5 and current_next 1; program 0 maps to network_PID 16 and program 1 to
    // program_map_PID 0x100 = 256.
    DissectPat(f.ctx, f.node, pat);
    char crc[64];
    const size_t n = pat.size();
    // The CRC line is rebuilt from the section's last four bytes read big-endian, so the
    // expectation does not depend on the CRC value Section() computes.
    std::snprintf(crc, sizeof crc, "CRC_32 = %u [0x%08X]",
                  uint32_t(pat[n - 4]) << 24 | pat[n - 3] << 16 | pat[n - 2] << 8 | pat[n - 1],
                  uint32_t(pat[n - 4]) << 24 | pat[n - 3] << 16 | pat[n - 2] << 8 | pat[n - 1]);
    const std::vector<std::string> expected = {
        "table_id = 0 [0x0]",
        "section_syntax_indicator = 1 [0x1]",
        "zero = 0 [0x0]",
        "reserved = 3 [0x3]",
        "section_length = 17 [0x11]",
        "transport_stream_id = 4660 [0x1234]",
        "reserved = 3 [0x3]",
        "version_number = 5 [0x5]",
        "current_next_indicator = 1 [0x1]",
        "section_number = 0 [0x0]",
        "last_section_number = 0 [0x0]",
        "program_loop",
        "  program_number = 0 [0x0]",
        "    reserved = 7 [0x7]",
        "    network_PID = 16 [0x10]",
        "  program_number = 1 [0x1]",
        "    reserved = 7 [0x7]",
        "    program_map_PID = 256 [0x100]",
        crc,
    };
    EXPECT_EQ(Lines(f.node), expected);
    // The expected 11 is version 5 shifted up one bit with current_next 1 below it, which is the
    // low six bits of the 0xCB byte.
    EXPECT_EQ(f.node->facts().version, uint8_t(11));
}

TEST(DissectPat, NetworkOnlyEntryHasNoProgramMapPid) {
    Fixture f;
    // 0xC1 gives version 0 and current_next 1; the single program 0 entry must print network_PID
    // and no program_map_PID line anywhere.
    DissectPat(f.ctx, f.node, Section(0x00, {0, 1, 0xC1, 0, 0, 0, 0, 0xE0, 0x10}));
    EXPECT_TRUE(HasLine(f.node, "network_PID = 16 [0x10]"));
    for (const auto& l : Lines(f.node)) EXPECT_EQ(l.find("program_map_PID"), std::string::npos);
}

TEST(DissectCat, CaDescriptorPrivateBytesOnlyAboveFour) {
    struct Case {
        std::vector<uint8_t> descriptor;
        std::vector<std::string> expected;
    };
    // CA_system_ID 0x0B00 = 2816, then 0xE1 0x23 gives reserved 7 and CA_PID 0x123 = 291; with
    // length 6 the two bytes past the first four become private data, and a maximum bitrate
    // descriptor, which the PMT decodes, gets only tag and length here.
    const std::vector<Case> cases = {
        {{0x09, 0x04, 0x0B, 0x00, 0xE1, 0x23},
         {Tag(9), "  descriptor_length = 4 [0x4]", "  CA_system_ID = 2816 [0xB00]",
          "  reserved = 7 [0x7]", "  CA_PID = 291 [0x123]"}},
        {{0x09, 0x06, 0x0B, 0x00, 0xE1, 0x23, 0xAA, 0x05},
         {Tag(9), "  descriptor_length = 6 [0x6]", "  CA_system_ID = 2816 [0xB00]",
          "  reserved = 7 [0x7]", "  CA_PID = 291 [0x123]", "  private_data_bytes (2)",
          "    private_data = 170 [0xAA]", "    private_data = 5 [0x5]"}},
        // Other descriptors: tag and length only.
        {{0x0E, 0x03, 0xC0, 0x61, 0xA8}, {Tag(14), "  descriptor_length = 3 [0x3]"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // 0xFF 0xFF 0xC3 gives 18 reserved bits (262143) followed by version 1 and current_next 1,
        // since the CAT header has no transport_stream_id.
        std::vector<uint8_t> body{0xFF, 0xFF, 0xC3, 0x00, 0x00};
        body.insert(body.end(), c.descriptor.begin(), c.descriptor.end());
        DissectCat(f.ctx, f.node, Section(0x01, body));
        const auto lines = Lines(f.node);
        EXPECT_EQ(lines[2], "zero = 0, [0x0]");
        EXPECT_EQ(lines[5], "reserved = 262143 [0x3FFFF]");
        EXPECT_EQ(lines[6], "version_number = 1 [0x1]");
        ASSERT_EQ(lines[10], "CAT_descriptor");
        std::vector<std::string> got;
        // Collects the lines between the group line and the final CRC line, dropping the two-space
        // indent the group adds.
        for (size_t i = 11; i + 1 < lines.size(); ++i) got.push_back(lines[i].substr(2));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(lines.back().rfind("CRC_32 = ", 0), 0u);
    }
}

TEST(DissectPmt, ProgramDescriptorsAndSideEffects) {
    Fixture f;
    // program_info is 5 + 10 + 4 = 19 bytes; the bitrate field 0x0061A8 = 25000 counts units of 50
    // bytes/s, so 25000 × 50 × 8 = 10000000 bit/s; the language descriptor holds two 4-byte
    // entries, each a code plus audio_type; tag 0x99 is shown only as raw bytes.
    const auto pmt = Pmt(0x100,
                         {0x0E, 0x03, 0xC0, 0x61, 0xA8,  // maximum bitrate 25000
                          0x0A, 0x08, 'd', 'e', 'u', 0x01, 'e', 'n', 'g', 0x03,  // two languages
                          0x99, 0x02, 0x01, 0xAB},
                         [] {
                             std::vector<uint8_t> s;
                             for (auto& x : {Stream(0x02, 0x100, {}), Stream(0x05, 0x200, {}),
                                             Stream(0x05, 0x201, {})})
                                 s.insert(s.end(), x.begin(), x.end());
                             return s;
                         }());
    DissectPmt(f.ctx, f.node, pmt);
    DissectPmt(f.ctx, f.node, pmt);  // the same PCR PID enters the list once
    EXPECT_TRUE(HasLine(f.node, "program_info_lengths = 19 [0x13]"));
    EXPECT_TRUE(HasLine(f.node, "maximum_bitrate = 10000000 bit/s"));
    const TreeNode* codes = Find(f.node, "ISO_639_language_codes");
    ASSERT_NE(codes, nullptr);
    ASSERT_EQ(codes->child_count(), 2u);
    EXPECT_EQ(codes->child(1)->caption(), "ISO_639_language_code = eng");
    EXPECT_EQ(codes->child(1)->child(0)->caption(), FieldText("audio_type", 3, AudioTypeText(3)));
    EXPECT_TRUE(HasLine(f.node, "descriptor_data = [0x01] [0xAB] "));
    // After two dissections 256 is listed once, and only the two stream_type 5 PIDs are in the
    // private list, each once, while the type 2 PID 0x100 is not.
    EXPECT_EQ(f.ctx.pcr_pid_list->pids(), (std::vector<uint16_t>{256}));
    EXPECT_EQ(f.ctx.private_pid_list->pids(), (std::vector<uint16_t>{0x200, 0x201}));
    const TreeNode* streams = Find(f.node, "elementary_streams");
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(streams->child_count(), 3u);
    EXPECT_EQ(streams->child(0)->caption(), FieldText("stream_type", 2, StreamTypeText(2)));
    // A stream node's caption is its stream_type, and its children are the remaining entry header
    // fields.
    EXPECT_EQ(Lines(streams->child(0)),
              (std::vector<std::string>{"reserved = 7 [0x7]", "elementary_PID = 256 [0x100]",
                                        "reserved = 15 [0xF]", "ES_info_length = 0 [0x0]"}));
}

TEST(DissectPmt, NamesFromTheNameTables) {
    Fixture f;
    DissectPmt(f.ctx, f.node,
               Pmt(0x100, {0x09, 0x04, 0x0B, 0x00, 0xE1, 0x23}, Stream(0x02, 0x100, {})));
    EXPECT_NE(Find(f.node, "tag = 9 [0x9] CA_descriptor"), nullptr);
    EXPECT_NE(Find(f.node, "stream_type = 2 [0x2] Video MPEG-2 (ISO/IEC 13818-2)"), nullptr);
}

TEST(DissectPmt, NoPcrPidEntersForPid8191) {
    Fixture f;
    // PCR_PID 0x1FFF is still printed but adds nothing to the PCR list.
    DissectPmt(f.ctx, f.node, Pmt(8191, {}, Stream(0x02, 0x100, {})));
    EXPECT_EQ(f.ctx.pcr_pid_list->size(), 0u);
    EXPECT_TRUE(HasLine(f.node, "PCR_PID = 8191 [0x1FFF]"));
}

TEST(DissectPmt, EsDescriptorLines) {
    struct Case {
        const char* what;
        std::vector<uint8_t> descriptor;
        std::vector<std::string> expected;  // the descriptor node's lines
    };
    // Teletext entries are 5 bytes: language code, a byte whose high 5 bits are the type and low 3
    // bits the magazine, then the page; 0x09 gives type 1 magazine 1, 0x2F type 5 magazine 7, 0x30
    // type 6 magazine 0. Application signalling 0x80 0x10 gives one reserved bit and type 16, and
    // 0xE3 gives reserved 7 and AIT version 3.
    const std::vector<Case> cases = {
        {"registration of 4 bytes",
         {0x05, 0x04, 0x41, 0x43, 0x2D, 0x33},
         {"descriptor_length = 4 [0x4]", "format_identifier = 1094921523 [0x41432D33]"}},
        {"registration with additional info",
         {0x05, 0x06, 0x48, 0x44, 0x4D, 0x56, 0xFF, 0x1B},
         {"descriptor_length = 6 [0x6]", "format_identifier = 1212435798 [0x48444D56]",
          "additional_identification_info = [0xFF] [0x1B] "}},
        {"teletext: first entry only",
         {0x56, 0x0F, 'f', 'r', 'a', 0x09, 0x88, 'e', 'n', 'g', 0x11, 0x00, 'd', 'e', 'u', 0x29,
          0x01},
         {"descriptor_length = 15 [0xF]", "ISO_639_language_code = fra",
          "  teletext_type = 1 [0x1] Initial Teletext page", "  teletext_magazine_number = 1 [0x1]",
          "  teletext_page_number = 136 [0x88]"}},
        {"teletext type 5 and reserved",
         {0x56, 0x05, 'f', 'r', 'a', 0x2F, 0x00},
         {"descriptor_length = 5 [0x5]", "ISO_639_language_code = fra",
          "  teletext_type = 5 [0x5] Teletext subtitle page for hearing impaired people",
          "  teletext_magazine_number = 7 [0x7]", "  teletext_page_number = 0 [0x0]"}},
        {"teletext type 6",
         {0x56, 0x05, 'f', 'r', 'a', 0x30, 0x00},
         {"descriptor_length = 5 [0x5]", "ISO_639_language_code = fra",
          "  teletext_type = 6 [0x6] Reserved for future use",
          "  teletext_magazine_number = 0 [0x0]", "  teletext_page_number = 0 [0x0]"}},
        {"application signalling",
         {0x6F, 0x03, 0x80, 0x10, 0xE3},
         {"descriptor_length = 3 [0x3]", "application_signalling",
          "  reserved_future_use = 1 [0x1]", "    application_type = 16 [0x10]",
          "    reserved_future_use = 7 [0x7]", "    AIT_version_number = 3 [0x3]"}},
        {"CA with private data",
         {0x09, 0x05, 0x01, 0x00, 0xE0, 0x20, 0x77},
         {"descriptor_length = 5 [0x5]", "CA_system_ID = 256 [0x100]", "reserved = 7 [0x7]",
          "CA_PID = 32 [0x20]", "private_data_bytes (1)", "  private_data = 119 [0x77]"}},
        {"maximum bitrate",
         {0x0E, 0x03, 0xC0, 0x61, 0xA8},
         {"descriptor_length = 3 [0x3]", "maximum_bitrate = 10000000 bit/s"}},
        {"other", {0x52, 0x01, 0x07}, {"descriptor_length = 1 [0x1]", "descriptor_data = [0x07] "}},
        {"empty other", {0x52, 0x00}, {"descriptor_length = 0 [0x0]", "descriptor_data = "}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Each case puts one descriptor in the ES loop of a stream_type 6 stream; a CA length of 5
        // leaves one private byte, and a zero-length unknown descriptor still prints an empty
        // descriptor_data line.
        DissectPmt(f.ctx, f.node, Pmt(0x100, {}, Stream(0x06, 0x101, c.descriptor)));
        const TreeNode* group = Find(f.node, "ES_info_descriptor");
        ASSERT_NE(group, nullptr) << c.what;
        ASSERT_EQ(group->child_count(), 1u) << c.what;
        EXPECT_EQ(group->child(0)->caption(), Tag(c.descriptor[0])) << c.what;
        EXPECT_EQ(Lines(group->child(0)), c.expected) << c.what;
    }
}

// Only the first teletext entry has lines; the others are kept beside the
// descriptor's line, each byte named.
TEST(DissectPmt, TeletextEntriesAfterTheFirstAreKeptWithoutLines) {
    Fixture f;
    const std::vector<uint8_t> teletext{0x56, 0x0F, 'f',  'r', 'a', 0x09, 0x88, 'e', 'n',
                                        'g',  0x11, 0x00, 'd', 'e', 'u',  0x29, 0x01};
    DissectPmt(f.ctx, f.node, Pmt(0x100, {}, Stream(0x06, 0x101, teletext)));
    const TreeNode* group = Find(f.node, "ES_info_descriptor");
    ASSERT_NE(group, nullptr);
    // Offsets count from the descriptor's tag byte: the second entry's code is at +7, 0x11 at +10
    // gives type 2 and magazine 1, page 0 at +11; the third's code is at +12, 0x29 at +15 gives
    // type 5 and magazine 1, page 1 at +16.
    EXPECT_EQ(Unshown(group->child(0)),
              (std::vector<std::string>{
                  "ISO_639_language_code at +7/3", "teletext_type = 2 at +10/1",
                  "teletext_magazine_number = 1 at +10/1", "teletext_page_number = 0 at +11/1",
                  "ISO_639_language_code at +12/3", "teletext_type = 5 at +15/1",
                  "teletext_magazine_number = 1 at +15/1", "teletext_page_number = 1 at +16/1"}));
}

TEST(DissectPmt, RealPmtFromCapture) {
    ZENTRIO_NEEDS_CAPTURES();
    // France 2 HD: PMT on 0x6E, PCR on 0x78.
    Fixture f;
    const auto pmt = FirstSection("tsduck/test-026.ts", 0x6E, 0x02);
    // The ASSERT stops the test before dissecting if no matching section came back from the
    // capture.
    ASSERT_FALSE(pmt.empty());
    DissectPmt(f.ctx, f.node, pmt);
    EXPECT_TRUE(HasLine(f.node, "PCR_PID = 120 [0x78]"));
    // After one dissection the PCR list holds only 0x78 = 120.
    EXPECT_EQ(f.ctx.pcr_pid_list->pids(), (std::vector<uint16_t>{0x78}));
    const TreeNode* streams = Find(f.node, "elementary_streams");
    ASSERT_NE(streams, nullptr);
    EXPECT_GE(streams->child_count(), 2u);
    EXPECT_EQ(Lines(f.node).back().rfind("CRC_32 = ", 0), 0u);
}
