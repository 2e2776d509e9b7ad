// Lengths that run past their loop or the section: the dissection shows what
// is there and stops; nothing is read past the bytes given.
#include <gtest/gtest.h>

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
        // Every prefix of the section, the whole of it and arbitrary cuts.
        for (size_t cut = 0; cut <= s.size(); ++cut) {
            Fixture f;
            std::vector<uint8_t> bytes(s.begin(), s.begin() + long(cut));
            DissectAll(f, bytes);
        }
        Fixture f;
        DissectAll(f, s);
        EXPECT_GT(f.root->descendant_count(), 10u) << c.what;
    }
}

TEST(MalformedSections, EmptyAndTinyInputs) {
    for (size_t n = 0; n < 8; ++n) {
        Fixture f;
        const std::vector<uint8_t> bytes(n, 0xFF);
        DissectAll(f, bytes);
        const std::vector<uint8_t> zeros(n, 0x00);
        DissectAll(f, zeros);
    }
    SUCCEED();
}

TEST(MalformedSections, NoNodeMeansNoLines) {
    Fixture f;
    const auto pat = Section(0x00, {0, 1, 0xC1, 0, 0, 0, 1, 0xE1, 0});
    DissectPat(f.ctx, nullptr, pat);
    DissectPmt(f.ctx, nullptr, pat);
    EXPECT_EQ(f.tree.top().child_count(), 1u);
    EXPECT_EQ(f.root->child_count(), 1u);
}
