/*
 * Tests TextTree by building small trees by hand and checking node lookup by level, sorting, node
 * comparison, counted captions, selection, update brackets and clearing. Lookup goes by text
 * contained in a caption at one depth, counted from the root at 0. Sorting uses a node's order
 * fact in the Tables view and otherwise compares captions as text, ignoring case. Deleting
 * children clears a selection that sat inside them. Nested update brackets reach on_update only
 * once, at the outer ends.
 */
#include "present/tree/text_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace zentrio;

namespace {

// Returns the captions of the direct children in their current order, so a sort can be checked in
// one comparison.
std::vector<std::string> Captions(const TreeNode* n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n->child_count(); ++i) out.push_back(n->child(i)->caption());
    return out;
}

}  // namespace

TEST(TextTree, FindsByContainedTextAtTheGivenLevel) {
    TextTree t;
    TreeNode* root = t.AddTreeNode(nullptr, "Tables");
    TreeNode* pat = t.AddTreeNode(root, "PAT (TS ID 1)");
    t.AddTreeNode(pat, "table_id = 0 [0x0]");
    TreeNode* rst = t.AddTreeNode(root, "RST");
    TreeNode* st = t.AddTreeNode(root, "ST");

    // Leading and trailing spaces are trimmed, and a part of the caption is enough to match.
    EXPECT_EQ(t.FindNodeAtLevel("  PAT ", 1), pat);  // trimmed, substring
    EXPECT_EQ(t.FindNodeAtLevel("PAT", 0), nullptr);
    EXPECT_EQ(t.FindNodeAtLevel("pat", 1), nullptr);  // case-sensitive
    EXPECT_EQ(t.FindNodeAtLevel("table_id", 2), pat->child(0));
    // "RST" holds "ST" and comes first in pre-order, so the first match wins over the exact
    // caption.
    EXPECT_EQ(t.FindNodeAtLevel("ST", 1), rst);  // first in pre-order contains "ST"
    EXPECT_EQ(TextTree::FindChildNode(root, "ST"), rst);
    // Only children are searched, so pat's own caption does not match.
    EXPECT_EQ(TextTree::FindChildNode(pat, "PAT"), nullptr);
    EXPECT_EQ(st->level(), 1);
    EXPECT_EQ(root->level(), 0);
    EXPECT_EQ(t.first(), root);
}

TEST(TextTree, ScheduleSectionsSortByTheirOrderNotTheirCaption) {
    TextTree t;
    TreeNode* cat = t.AddTreeNode(nullptr, "Actual schedules (4)");
    // Each order puts the service ID above the low 8 bits and the section number in them: 12<<8|8
    // is 3080 and 9<<8|16 is 2320, so service 9 comes first, although as text "12" sorts before
    // "9".
    const std::pair<const char*, uint32_t> sections[] = {
        {"EIT_schedule_actual (Service ID 12, s8)", 12 << 8 | 8},
        {"EIT_schedule_actual (Service ID 9, s16)", 9 << 8 | 16},
        {"EIT_schedule_actual (Service ID 9, s8)", 9 << 8 | 8},
        {"EIT_schedule_actual (Service ID 12, s0)", 12 << 8 | 0}};
    for (const auto& [caption, order] : sections)
        t.AddTreeNode(cat, caption)->facts().order = order;
    t.Sort(cat, true);
    EXPECT_EQ(Captions(cat), (std::vector<std::string>{"EIT_schedule_actual (Service ID 9, s8)",
                                                       "EIT_schedule_actual (Service ID 9, s16)",
                                                       "EIT_schedule_actual (Service ID 12, s0)",
                                                       "EIT_schedule_actual (Service ID 12, s8)"}));
    // Outside the Tables view the same captions sort as text.
    t.Sort(cat, false);
    // As text, "Service ID 12" sorts before "Service ID 9" because '1' < '9'.
    EXPECT_EQ(cat->child(0)->caption(), "EIT_schedule_actual (Service ID 12, s0)");
    // Sort renumbers each child's index to its new place.
    for (size_t i = 0; i < cat->child_count(); ++i) EXPECT_EQ(cat->child(i)->index(), i);
}

TEST(TextTree, OtherSectionsSortAsTextIgnoringCase) {
    TextTree t;
    TreeNode* cat = t.AddTreeNode(nullptr, "Actual (3)");
    for (const char* c : {"NIT_actual (Network ID 1, s2)", "NIT_actual (Network ID 1, s10)",
                          "nit_actual (Network ID 1, s1)"})
        t.AddTreeNode(cat, c);
    t.Sort(cat, true);
    // Case is ignored, and "s1)" comes before "s10)" because ')' sorts below '0'; for the same
    // reason "s10" sorts before "s2".
    EXPECT_EQ(Captions(cat), (std::vector<std::string>{"nit_actual (Network ID 1, s1)",
                                                       "NIT_actual (Network ID 1, s10)",
                                                       "NIT_actual (Network ID 1, s2)"}));
}

TEST(TextTree, ComparisonByOrderThenCaption) {
    TextTree t;
    const auto node = [&](const char* caption, std::optional<uint32_t> order) {
        TreeNode* n = t.AddTreeNode(nullptr, caption);
        n->facts().order = order;
        return n;
    };
    // The caption says nothing: a caption that reads like another order is ignored.
    const TreeNode* a = node("EIT_schedule_other (Service ID 99, s8)", 9 << 8 | 8);
    const TreeNode* b = node("EIT_schedule_other (Service ID 9, s16)", 9 << 8 | 16);
    // a's order 2312 is below b's 2320, so the result is negative.
    EXPECT_LT(CompareNodes(*a, *b, true), 0);
    // Never equal: the same order compares as "greater".
    EXPECT_EQ(CompareNodes(*a, *a, true), 1);
    // Without an order on both sides, and outside the Tables view, text decides.
    const TreeNode* c = node("EIT_schedule_b", std::nullopt);
    const TreeNode* d = node("EIT_schedule_A", 1);
    // c has no order, so text decides: "b" is above "A" once case is ignored.
    EXPECT_EQ(CompareNodes(*c, *d, true), 1);
    // As text, "99" sorts after "9," because '9' is above ','.
    EXPECT_EQ(CompareNodes(*a, *b, false), 1);
}

TEST(TextTree, SortSurvivesMixedAndMalformedCaptions) {
    // A fixed seed keeps runs repeatable; the pool mixes empty numbers, an ID too large for any
    // integer and cut-off captions with random orders, and the test only checks that the sort
    // keeps every node.
    std::mt19937 rng(7);
    TextTree t;
    TreeNode* cat = t.AddTreeNode(nullptr, "x");
    const std::vector<std::string> pool = {
        "EIT_schedule_actual (Service ID 9, s8)",
        "EIT_schedule_actual (Service ID , s)",
        "EIT_schedule",
        "EIT_schedule_x (Service ID 99999999999999999999999, s-1)",
        "abc",
        "EIT_schedule_actual (Service ID 3"};
    for (int i = 0; i < 200; ++i) {
        TreeNode* n = t.AddTreeNode(cat, pool[rng() % pool.size()]);
        if (rng() % 2) n->facts().order = uint32_t(rng() % 5);
    }
    t.Sort(cat, true);
    EXPECT_EQ(cat->child_count(), 200u);
}

TEST(TextTree, CountedCaptions) {
    EXPECT_EQ(CountedCaption("NIT (", 1), "NIT (1)");
    EXPECT_EQ(CountedCaption("Event Information Tables (", 12), "Event Information Tables (12)");
}

TEST(TextTree, DeletingASubtreeDropsTheSelectionInsideIt) {
    TextTree t;
    TreeNode* root = t.AddTreeNode(nullptr, "Tables");
    TreeNode* a = t.AddTreeNode(root, "a");
    t.Select(t.AddTreeNode(a, "b"));
    // The selection sat on b, a grandchild of root, so deleting root's children clears it.
    t.DeleteChildren(root);
    EXPECT_EQ(t.selected(), nullptr);
    EXPECT_EQ(root->child_count(), 0u);
    t.Select(root);
    // DeleteChildren keeps root itself, so a selection on root stays.
    t.DeleteChildren(root);
    EXPECT_EQ(t.selected(), root);
}

TEST(TextTree, UpdateBracketsReportOnlyTheOutermost) {
    TextTree t;
    std::vector<bool> seen;
    t.on_update = [&](bool begin) { seen.push_back(begin); };
    {
        // Two nested brackets still give just one begin and one end.
        UpdateBracket a(t);
        UpdateBracket b(t);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(TextTree, VeryDeepTreeIsReleasedWithoutRecursion) {
    TextTree t;
    TreeNode* n = t.AddTreeNode(nullptr, "r");
    // The chain is 200000 levels deep; a search that finds nothing at the deepest level returns
    // null, and Clear must still empty the tree.
    for (int i = 0; i < 200000; ++i) n = t.AddTreeNode(n, "n");
    EXPECT_EQ(t.FindNodeAtLevel("zz", 199999), nullptr);
    t.Clear();
    EXPECT_TRUE(t.empty());
}
