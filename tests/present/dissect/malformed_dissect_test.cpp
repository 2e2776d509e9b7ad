// Lengths that run past their loop or the section: the dissection shows what
// is there and stops; nothing is read past the bytes given.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "tests/present/dissect/dissect_support.h"

using namespace zentrio;
using namespace zentrio::test;

namespace {

struct Fixture {
    TextTree tree;
    DissectContext ctx{tree};
    TreeNode* root = tree.AddTreeNode(nullptr, "Tables");
    TreeNode* node = tree.AddTreeNode(root, "section");
};

// Runs every dissection over `bytes` (each into its own node).
void DissectAll(Fixture& f, std::span<const uint8_t> bytes) {
    std::vector<std::string> epg;
    DissectPat(f.ctx, f.tree.AddTreeNode(f.root, "pat"), bytes);
    DissectCat(f.ctx, f.tree.AddTreeNode(f.root, "cat"), bytes);
    DissectPmt(f.ctx, f.tree.AddTreeNode(f.root, "pmt"), bytes);
    DissectNitBat(f.ctx, f.tree.AddTreeNode(f.root, "nit"), bytes, false);
    DissectNitBat(f.ctx, f.tree.AddTreeNode(f.root, "bat"), bytes, true);
    DissectSdt(f.ctx, f.tree.AddTreeNode(f.root, "sdt"), bytes);
    DissectEit(f.ctx, f.tree.AddTreeNode(f.root, "eit"), bytes, epg);
    DissectSt(f.ctx, f.tree.AddTreeNode(f.root, "st"), bytes);
    DissectAit(f.ctx, f.tree.AddTreeNode(f.root, "ait"), bytes);
    DissectMip(f.ctx, f.tree.AddTreeNode(f.root, "mip"), bytes);
    ShowRst(f.ctx, bytes);
    uint8_t flags = kTdtSeen | kTotSeen;
    ShowTdtTot(f.ctx, bytes, flags);
}

// The lines of DissectAll's node named `name`.
std::vector<std::string> NodeLines(const Fixture& f, const std::string& name) {
    for (size_t i = 0; i < f.root->child_count(); ++i)
        if (f.root->child(i)->caption() == name) return Lines(f.root->child(i));
    return {};
}

// Every node DissectAll fills, by caption, with its lines.
std::map<std::string, std::vector<std::string>> AllNodeLines(const Fixture& f) {
    std::map<std::string, std::vector<std::string>> out;
    for (size_t i = 0; i < f.root->child_count(); ++i)
        out[f.root->child(i)->caption()] = Lines(f.root->child(i));
    return out;
}

// The node of DissectAll that dissects a section as the table it is.
std::string OwnNode(uint8_t table_id) {
    const std::map<uint8_t, std::string> nodes = {
        {0x01, "cat"}, {0x40, "nit"}, {0x42, "sdt"}, {0x4E, "eit"}, {0x74, "ait"}};
    return nodes.at(table_id);
}

bool StartsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

constexpr size_t kHeaderLines = 5;  // table_id to section_length: the first three bytes

}  // namespace

TEST(MalformedSections, PmtEsInfoLengthPastTheSection) {
    Fixture f;
    // One stream claims 40 bytes of descriptors; 5 are there.
    const auto pmt = Section(0x02, {0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00, 0x06,
                                    0xE1, 0x01, 0xF0, 40, 0x52, 0x01, 0x07, 0x0A, 0x08});
    DissectPmt(f.ctx, f.node, pmt);
    const TreeNode* group = Find(f.node, "ES_info_descriptor");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->child_count(), 2u);
    EXPECT_EQ(Lines(group->child(0)).back(), "descriptor_data = [0x07] ");
    // The second descriptor claims 8 bytes and has none: no language entry.
    EXPECT_EQ(Lines(group->child(1)),
              (std::vector<std::string>{"descriptor_length = 8 [0x8]", "ISO_639_language_codes"}));
    EXPECT_EQ(Lines(f.node).back().rfind("CRC_32 = ", 0), 0u);
}

TEST(MalformedSections, DescriptorLongerThanItsLoopIsCutAtTheLoop) {
    Fixture f;
    // program_info_length 4, but its descriptor claims 10 bytes; a stream follows.
    const auto pmt = Section(0x02, {0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x04, 0x05,
                                    0x0A, 0x41, 0x42, 0x02, 0xE1, 0x01, 0xF0, 0x00});
    DissectPmt(f.ctx, f.node, pmt);
    const TreeNode* info = Find(f.node, "program_info_descriptors");
    ASSERT_NE(info, nullptr);
    // The two bytes inside the loop are shown, nothing beyond it.
    EXPECT_EQ(Lines(info->child(0)),
              (std::vector<std::string>{"descriptor_length = 10 [0xA]",
                                        "descriptor_data = [0x41] [0x42] "}));
    // The stream after the loop is still read from its own place.
    EXPECT_TRUE(HasLine(f.node, "elementary_PID = 257 [0x101]"));
}

TEST(MalformedSections, SectionShorterThanItsLengthHasNoCrcLine) {
    Fixture f;
    auto pat = Section(0x00, {0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE1, 0x00});
    pat.resize(pat.size() - 6);
    DissectPat(f.ctx, f.node, pat);
    const auto lines = Lines(f.node);
    EXPECT_EQ(lines.back(), "program_loop");  // no CRC line
}

TEST(MalformedSections, LoopLengthsPastTheSection) {
    struct Case {
        const char* what;
        uint8_t table_id;
        std::vector<uint8_t> body;
    };
    const std::vector<Case> cases = {
        {"nit first loop", 0x40, {0, 1, 0xC1, 0, 0, 0xFF, 0xFF, 0x40, 0xFF, 'a'}},
        {"nit ts loop", 0x40, {0, 1, 0xC1, 0, 0, 0xF0, 0, 0xFF, 0xFF, 0, 1, 0, 1, 0xFF, 0xFF}},
        {"nit t2 cell", 0x40, {0,    1,    0xC1, 0,    0, 0xF0, 0, 0xF0, 0x12, 0, 1, 0,    1, 0xF0,
                               0x0C, 0x7F, 0x0A, 0x04, 0, 0,    1, 0,    1,    0, 7, 0x08, 0}},
        {"sdt", 0x42, {0, 1, 0xC1, 0, 0, 0, 1, 0xFF, 0, 1, 0xFF, 0x8F, 0xFF, 0x48, 0x20, 1}},
        {"eit", 0x4E, {0,    1,    0xC1, 0, 0, 0, 1, 0, 1,    0,    0x4E, 0,    1,
                       0xEA, 0x37, 0,    0, 0, 0, 0, 0, 0x8F, 0xFF, 0x4E, 0xFF, 0x12}},
        {"ait", 0x74, {0, 0x10, 0xC1, 0, 0, 0xFF, 0xFF, 0x00, 0x30}},
        {"ait apps", 0x74, {0, 0x10, 0xC1, 0, 0, 0xF0, 0,    0xF0, 0x20, 0,   0,
                            0, 1,    0,    1, 1, 0xFF, 0xFF, 0x00, 0x40, 0x20}},
        {"cat", 0x01, {0xFF, 0xFF, 0xC1, 0, 0, 0x09, 0x30, 0x01}},
    };
    for (const auto& c : cases) {
        const auto s = Section(c.table_id, c.body);
        const std::string own = OwnNode(c.table_id);
        Fixture f;
        DissectAll(f, s);
        EXPECT_GT(f.root->descendant_count(), 10u) << c.what;
        const std::vector<std::string> whole = NodeLines(f, own);
        ASSERT_GT(whole.size(), kHeaderLines + 1) << c.what;
        EXPECT_TRUE(StartsWith(whole.front(), "table_id = ")) << c.what;
        EXPECT_TRUE(StartsWith(whole.back(), "CRC_32 = ")) << c.what;
        // The lengths that run past stop short of the CRC: other CRC bytes
        // change the CRC line and nothing else.
        auto other_crc = s;
        for (size_t i = s.size() - 4; i < s.size(); ++i) other_crc[i] ^= 0xFF;
        Fixture g;
        DissectAll(g, other_crc);
        std::vector<std::string> other = NodeLines(g, own);
        ASSERT_EQ(other.size(), whole.size()) << c.what;
        EXPECT_NE(other.back(), whole.back()) << c.what;
        other.back() = whole.back();
        EXPECT_EQ(other, whole) << c.what;
        // Every prefix of the section: the same fixed first lines, and no CRC
        // line, as the CRC is not among the bytes given.
        const std::vector<std::string> header(whole.begin(), whole.begin() + kHeaderLines);
        for (size_t cut = 0; cut < s.size(); ++cut) {
            Fixture p;
            std::vector<uint8_t> bytes(s.begin(), s.begin() + long(cut));
            DissectAll(p, bytes);
            const std::vector<std::string> lines = NodeLines(p, own);
            if (cut >= 3) {
                ASSERT_GE(lines.size(), kHeaderLines) << c.what << " cut " << cut;
                EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + kHeaderLines),
                          header)
                    << c.what << " cut " << cut;
            }
            for (const std::string& line : lines)
                EXPECT_FALSE(StartsWith(line, "CRC_32")) << c.what << " cut " << cut;
        }
    }
}

TEST(MalformedSections, EmptyAndTinyInputs) {
    for (const uint8_t fill : {uint8_t{0xFF}, uint8_t{0x00}}) {
        const std::string table_id = fill ? "table_id = 255 [0xFF]" : "table_id = 0 [0x0]";
        std::map<std::string, std::vector<std::string>> before;
        for (size_t n = 0; n < 8; ++n) {
            Fixture f;
            DissectAll(f, std::vector<uint8_t>(n, fill));
            const auto now = AllNodeLines(f);
            for (const char* table : {"pat", "cat", "pmt", "nit", "bat", "sdt", "eit", "ait"}) {
                const auto it = now.find(table);
                ASSERT_NE(it, now.end()) << table;
                if (n > 0) {
                    ASSERT_FALSE(it->second.empty()) << table << " n " << n;
                    EXPECT_EQ(it->second.front(), table_id) << table << " n " << n;
                }
            }
            // One byte more only adds lines: each line stands on bytes given.
            for (const auto& [node, lines] : before) {
                const auto it = now.find(node);
                ASSERT_NE(it, now.end()) << node << " n " << n;
                ASSERT_GE(it->second.size(), lines.size()) << node << " n " << n;
                EXPECT_TRUE(std::equal(lines.begin(), lines.end(), it->second.begin()))
                    << node << " n " << n;
            }
            before = now;
        }
    }
}

TEST(MalformedSections, NoNodeMeansNoLines) {
    Fixture f;
    const auto pat = Section(0x00, {0, 1, 0xC1, 0, 0, 0, 1, 0xE1, 0});
    DissectPat(f.ctx, nullptr, pat);
    DissectPmt(f.ctx, nullptr, pat);
    EXPECT_EQ(f.tree.top().child_count(), 1u);
    EXPECT_EQ(f.root->child_count(), 1u);
}
