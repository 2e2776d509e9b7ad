/*
 * Checks that a TreeSnapshot turns a TextTree into bytes and back with captions, order, levels and
 * expansion intact. It also checks that cut-short or absurd input fails without building more than
 * the source tree, and that TreeViews saves and restores each view's tree when switching views.
 * Dump flattens a tree into strings so two trees compare as vectors. Fill builds a fixed sample
 * with nested, expanded, non-ASCII and empty captions. The Save, set_position(0), Load sequence
 * shows that Load reads from the current position, so a snapshot is rewound after saving.
 */
#include "present/tree/tree_snapshot.h"

#include <gtest/gtest.h>

#include "present/tree/tree_views.h"

using namespace zentrio;

namespace {

// Captions with their level and expansion, pre-order.
std::vector<std::string> Dump(const TextTree& t) {
    std::vector<std::string> out;
    std::vector<const TreeNode*> stack;
    // Children are pushed last to first so the stack pops them in their own order, giving
    // pre-order; the top node itself is not dumped.
    for (size_t i = t.top().child_count(); i-- > 0;) stack.push_back(t.top().child(i));
    while (!stack.empty()) {
        const TreeNode* n = stack.back();
        stack.pop_back();
        // Each entry is level, then + for expanded or - for collapsed, then the caption, e.g.
        // "0+Tables".
        out.push_back(std::to_string(n->level()) + (n->expanded() ? "+" : "-") + n->caption());
        for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
    }
    return out;
}

void Fill(TextTree& t) {
    TreeNode* root = t.AddTreeNode(nullptr, "Tables");
    root->set_expanded(true);
    TreeNode* pat = t.AddTreeNode(root, "PAT (TS ID 1)");
    t.AddTreeNode(pat, "table_id = 0 [0x0]");
    TreeNode* nit = t.AddTreeNode(root, "NIT (1)");
    nit->set_expanded(true);
    // Accented, Greek and beyond-the-basic-plane characters make the caption need more than one
    // UTF-16 unit per character.
    t.AddTreeNode(t.AddTreeNode(nit, "Actual (1)"), "network_name = Réseau α 𝄞");
    // An empty caption has to round-trip too.
    t.AddTreeNode(root, "");
}

}  // namespace

TEST(TreeSnapshot, RoundTripKeepsCaptionsOrderAndExpansion) {
    TextTree a;
    Fill(a);
    TreeSnapshot s;
    EXPECT_FALSE(s.holds_tree());
    s.Save(a);
    EXPECT_TRUE(s.holds_tree());
    // Saving leaves the position at the end of what it wrote.
    EXPECT_EQ(s.position(), s.bytes().size());

    TextTree b;
    // Load reads from the current position, so it is rewound first.
    s.set_position(0);
    ASSERT_TRUE(s.Load(b));
    EXPECT_EQ(Dump(b), Dump(a));
    EXPECT_EQ(s.position(), s.bytes().size());
}

TEST(TreeSnapshot, CaptionIsCountOfUtf16UnitsThenTheUnits) {
    TextTree t;
    t.AddTreeNode(nullptr, "α𝄞");  // one unit + a surrogate pair
    t.AddTreeNode(nullptr, "");
    TreeSnapshot s;
    s.Save(t);
    const std::vector<uint8_t> expected = {2, 0, 0, 0,  // two top-level nodes
                                           3, 0, 0, 0, 0xB1, 0x03, 0x34, 0xD8, 0x1E, 0xDD,  // "α𝄞"
                                           0, 0, 0, 0, 0,  // collapsed, no children
                                           0, 0, 0, 0,     // empty caption: the count alone
                                           0, 0, 0, 0, 0};
    EXPECT_EQ(s.bytes(), expected);
}

TEST(TreeSnapshot, DamagedDataLoadsWhatItCanAndFails) {
    TextTree a;
    Fill(a);
    TreeSnapshot s;
    s.Save(a);
    const auto whole = s.bytes();
    // Every proper prefix of a valid snapshot, from no bytes up to one byte short, must fail to
    // load.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        TreeSnapshot damaged;
        damaged.Assign(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        TextTree b;
        EXPECT_FALSE(damaged.Load(b)) << cut;
        // A failed load may leave a partial tree, but never with more nodes than the source had.
        EXPECT_LE(Dump(b).size(), Dump(a).size());
    }
    // Absurd counts are refused before anything is allocated.
    TreeSnapshot huge;
    huge.Assign({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF});
    TextTree c;
    EXPECT_FALSE(huge.Load(c));
    // A refused load leaves the target tree with no nodes.
    EXPECT_TRUE(c.empty());
}

TEST(TreeViews, TablesServicesTablesRestoresTheTablesTree) {
    TreeViews v;
    v.ResetTree(true, nullptr);
    Fill(v.tree());
    // Clear empties the tree, so the second Fill gives the tree that the later comparisons expect.
    v.tree().Clear();
    Fill(v.tree());
    const auto tables = Dump(v.tree());

    int built = 0;
    // Services has no snapshot yet, so the builder runs once with the new mode, and the call
    // returns that view's right-hand page.
    EXPECT_EQ(v.SwitchView(kServicesView, true,
                           [&](int mode) {
                               EXPECT_EQ(mode, kServicesView);
                               ++built;
                           }),
              RightPage::Service);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(v.mode(), kServicesView);
    ASSERT_NE(v.tree().first(), nullptr);
    EXPECT_EQ(v.tree().first()->caption(), "Services");
    EXPECT_EQ(v.tree().selected(), v.tree().first());
    // The Tables tree that was left is kept as a snapshot.
    EXPECT_TRUE(v.snapshot(kTablesView).holds_tree());

    // Going back restores the saved Tables tree, so the builder is not called again.
    EXPECT_EQ(v.SwitchView(kTablesView, true, [&](int) { ++built; }), RightPage::Rf);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(Dump(v.tree()), tables);

    // Back to Services: its snapshot is restored instead of a rebuild.
    v.tree().first()->set_expanded(false);
    v.SwitchView(kServicesView, true, [&](int) { ++built; });
    EXPECT_EQ(built, 1);
    EXPECT_EQ(v.SwitchView(kPidsView, false, [&](int) { ++built; }), RightPage::Bitrate);
    EXPECT_EQ(built, 1);  // not running: root only
    EXPECT_EQ(v.tree().first()->caption(), "PID");

    // Once the snapshots are dropped, Tables has nothing to restore and, with no builder, shows
    // only its root.
    v.ClearSnapshots();
    v.SwitchView(kTablesView, true, nullptr);
    EXPECT_EQ(Dump(v.tree()), (std::vector<std::string>{"0-Tables"}));
}

TEST(TreeViews, ResetTreeKeepsOrForcesTheView) {
    TreeViews v;
    bool reset = false;
    v.SwitchView(kPidsView, false, nullptr);
    v.tree().AddTreeNode(v.tree().first(), "x");
    // ResetTree(false, ...) stays in the PID view, drops the added child and runs the callback.
    v.ResetTree(false, [&] { reset = true; });
    EXPECT_TRUE(reset);
    EXPECT_EQ(Dump(v.tree()), (std::vector<std::string>{"0-PID"}));
    // ResetTree(true, ...) forces the Tables view and selects its root.
    v.ResetTree(true, nullptr);
    EXPECT_EQ(v.mode(), kTablesView);
    EXPECT_EQ(Dump(v.tree()), (std::vector<std::string>{"0-Tables"}));
    EXPECT_EQ(v.tree().selected(), v.tree().first());
}
