// The Tables view fed by the real decoder, packet by packet, as the
// notification would: counted captions, sort order, version checks, view
// switching and the programme guide it fills.
#include <gtest/gtest.h>

#include "analysis/tables/decode_packet.h"
#include "core/clock.h"
#include "present/tree/tables_view.h"
#include "tests/support/section_builder.h"

namespace zentrio::test {
namespace {

class TablesViewTest : public ::testing::Test {
  protected:
    TablesViewTest() { tables_init(ctx); }

    // Feeds the section's packets and notifies the view after each, as the
    // decoding thread does.
    void feed_section(uint16_t pid, const Bytes& bytes) {
        for (const auto& p : packetize(pid, bytes, cc_[pid])) {
            uint16_t got = 0;
            if (decode_packet(ctx, p.data(), p.size(), got) == kDecodeOk) view.HandleTablePid(got);
        }
    }
    const TreeNode* root() const { return view.tree().first(); }
    const TreeNode* level1(std::string_view text) const {
        return view.tree().FindNodeAtLevel(text, 1);
    }
    static std::vector<std::string> captions(const TreeNode* n) {
        std::vector<std::string> out;
        for (size_t i = 0; n && i < n->child_count(); ++i) out.push_back(n->child(i)->caption());
        return out;
    }

    ManualClock clock;
    AnalysisState state{clock, 1 << 16};
    TablesContext ctx{state};
    EpgStore epg;
    TablesView view{ctx, epg};

  private:
    uint8_t cc_[8192] = {};
};

Bytes nit(uint8_t section, uint8_t version = 1, uint8_t table_id = 0x40) {
    return network_section(table_id, 0x3001, version, {}, {{1, 2}}, section, 2);
}

TEST_F(TablesViewTest, CountedCaptionsLagUntilTheNextSection) {
    feed_section(16, nit(0));
    EXPECT_EQ(captions(root()), std::vector<std::string>{"NIT (1)"});
    const TreeNode* category = level1("NIT");
    EXPECT_EQ(captions(category), std::vector<std::string>{"Actual (1)"});

    // A second section: the counts are taken before it is added.
    feed_section(16, nit(1));
    EXPECT_EQ(category->caption(), "NIT (1)");
    EXPECT_EQ(category->child(0)->caption(), "Actual (1)");
    EXPECT_EQ(captions(category->child(0)),
              (std::vector<std::string>{"NIT_actual (Network ID 12289, s0)",
                                        "NIT_actual (Network ID 12289, s1)"}));

    // Any next section brings the true counts.
    feed_section(16, nit(0));
    EXPECT_EQ(category->caption(), "NIT (2)");
    EXPECT_EQ(category->child(0)->caption(), "Actual (2)");

    // An other-network section gets its own sub-category, sorted after "Actual".
    feed_section(16, nit(0, 1, 0x41));
    EXPECT_EQ(captions(category), (std::vector<std::string>{"Actual (2)", "Other (1)"}));
    EXPECT_TRUE(root()->expanded());
}

TEST_F(TablesViewTest, VersionCheckKeepsOrRewritesTheNode) {
    feed_section(16, nit(0, 1));
    TreeNode* node = view.tree().FindNodeAtLevel("NIT_actual (Network ID 12289, s0)", 3);
    ASSERT_NE(node, nullptr);
    const size_t lines = node->child_count();
    ASSERT_GT(lines, 5u);
    node->set_expanded(true);
    TreeNode* first_line = node->child(0);

    feed_section(16, nit(0, 1));  // repeated: untouched
    EXPECT_EQ(node->child(0), first_line);
    EXPECT_TRUE(node->expanded());

    feed_section(16, nit(0, 2));  // new version: rewritten under the same node
    EXPECT_EQ(view.tree().FindNodeAtLevel("NIT_actual (Network ID 12289, s0)", 3), node);
    EXPECT_EQ(node->child_count(), lines);
    EXPECT_TRUE(node->expanded());
    EXPECT_EQ(node->facts().version, uint8_t(2 << 1 | 1));
}

TEST_F(TablesViewTest, ScheduleSectionsSortAsNumbersPresentFollowingAsText) {
    struct Section {
        uint8_t table_id;
        uint16_t service;
        uint8_t number;
    };
    const std::vector<Section> sections{{0x50, 12, 16}, {0x50, 9, 16}, {0x50, 12, 8}, {0x50, 9, 8},
                                        {0x4E, 1, 10},  {0x4E, 1, 2},  {0x50, 9, 0},  {0x4E, 1, 0}};
    for (const auto& s : sections)
        feed_section(18, eit_section(s.table_id, s.service, 1, {}, s.number));
    // The category's children are sorted before the section is added: the
    // last one of each sub-category may stand at its end.
    EXPECT_EQ(
        captions(view.tree().FindNodeAtLevel("Actual schedules", 2)),
        (std::vector<std::string>{
            "EIT_schedule_actual (Service ID 9, s8)", "EIT_schedule_actual (Service ID 9, s16)",
            "EIT_schedule_actual (Service ID 12, s8)", "EIT_schedule_actual (Service ID 12, s16)",
            "EIT_schedule_actual (Service ID 9, s0)"}));
    EXPECT_EQ(
        captions(view.tree().FindNodeAtLevel("Actual present/following", 2)),
        (std::vector<std::string>{"EIT_actual (Service ID 1, s10)", "EIT_actual (Service ID 1, s2)",
                                  "EIT_actual (Service ID 1, s0)"}));
    EXPECT_EQ(level1("Event Information Tables")->caption(), "Event Information Tables (7)");
    // Every dissected section made a guide entry.
    EXPECT_NE(epg.find(9), nullptr);
    EXPECT_NE(epg.find(12), nullptr);
    EXPECT_NE(epg.find(1), nullptr);
}

TEST_F(TablesViewTest, StuffingGetsItsOwnNodeBesideRst) {
    Bytes rst{0x71, 0x00, 0x09, 0, 1, 0, 2, 0, 3, 0, 4, 0xFC};
    feed_section(19, rst);
    ASSERT_NE(level1("RST"), nullptr);
    Bytes st{0x72, 0x00, 0x03, 0xFF, 0xFF, 0xFF};
    feed_section(16, st);
    const auto top = captions(root());
    EXPECT_NE(std::find(top.begin(), top.end(), "ST"), top.end());
    EXPECT_NE(std::find(top.begin(), top.end(), "RST"), top.end());
}

TEST_F(TablesViewTest, PatThenPmtFillProgramMapTables) {
    feed_section(0, pat_section(7, 1, {{1, 0x100}, {2, 0x200}}));
    ASSERT_NE(level1("PAT (TS ID 7)"), nullptr);
    EXPECT_NE(level1("Program Map Tables (1)"), nullptr);
    feed_section(0x200, pmt_section(2, 1, 0x201, {{0x02, 0x201}, {0x05, 0x202}}));
    feed_section(0x100, pmt_section(1, 1, 0x101, {{0x02, 0x101}}));
    const TreeNode* pmts = level1("Program Map Tables");
    EXPECT_EQ(pmts->caption(), "Program Map Tables (2)");
    EXPECT_EQ(captions(pmts), (std::vector<std::string>{"PMT (prgID 1)", "PMT (prgID 2)"}));
    // The decoder now watches the PCR and private PIDs the PMTs name.
    EXPECT_TRUE(ctx.pcr_pid_list.contains(0x201));
    EXPECT_TRUE(ctx.private_pid_list.contains(0x202));

    // A new PAT version empties the category until the PMTs come again.
    feed_section(0, pat_section(7, 2, {{1, 0x100}, {2, 0x200}}));
    EXPECT_EQ(level1("Program Map Tables")->child_count(), 0u);
}

std::string Dump(const TextTree& tree) {
    std::string out;
    std::function<void(const TreeNode*)> walk = [&](const TreeNode* n) {
        out += n->caption() + (n->expanded() ? "+" : "-") + "\n";
        for (size_t i = 0; i < n->child_count(); ++i) walk(n->child(i));
    };
    for (size_t i = 0; i < tree.top().child_count(); ++i) walk(tree.top().child(i));
    return out;
}

// A loop length that runs past the section: the decoder marks the record
// (and stops there instead of reading on forever), the view its section node
// and the loop that lost bytes; the next whole version clears both.
TEST_F(TablesViewTest, SectionsCutShortAreMarkedOnRecordAndNode) {
    feed_section(0, pat_section(7, 1, {{1, 0x100}}));
    Bytes body;
    put16(body, 0xE101);                                                  // PCR_PID
    put16(body, 0xF000);                                                  // program_info_length 0
    body.insert(body.end(), {0x02, 0xE1, 0x01, 0xF0, 0x0A, 0x0A, 0x04});  // ES_info_length 10
    body.insert(body.end(), {uint8_t(0x66), 0x72, 0x61, 0x00});           // "fra", 5 of 10 there
    feed_section(0x100, long_section(0x02, 1, 1, body));
    const auto programs = ctx.programs.load();
    ASSERT_TRUE(programs && programs->programs[0].pmt);
    EXPECT_TRUE(programs->programs[0].pmt->truncated);
    const TreeNode* pmt = level1("Program Map Tables")->child(0);
    EXPECT_TRUE(pmt->facts().truncated);
    const TreeNode* streams = pmt->child(pmt->child_count() - 2);
    ASSERT_EQ(streams->caption(), "elementary_streams");
    const TreeNode* loop = streams->child(0)->child(4);
    ASSERT_EQ(loop->caption(), "ES_info_descriptor");
    EXPECT_TRUE(loop->facts().truncated);
    // The descriptor that is there is whole.
    EXPECT_EQ(loop->child(0)->caption(), "tag = 10 [0xA] ISO_639_language_descriptor");
    EXPECT_FALSE(loop->child(0)->facts().truncated);

    feed_section(0x100, pmt_section(1, 2, 0x101, {{0x02, 0x101}}));
    EXPECT_FALSE(ctx.programs.load()->programs[0].pmt->truncated);
    EXPECT_FALSE(level1("Program Map Tables")->child(0)->facts().truncated);
}

TEST_F(TablesViewTest, TablesServicesTablesRestoresTheTreeWithExpansion) {
    feed_section(0, pat_section(7, 1, {{1, 0x100}}));
    feed_section(16, nit(0));
    feed_section(17, sdt_section(7, 2, 1, {{1, "Provider", "One"}}));
    view.tree().FindNodeAtLevel("NIT", 1)->set_expanded(true);
    view.tree().FindNodeAtLevel("SDT_actual", 3)->set_expanded(true);
    const std::string before = Dump(view.tree());

    EXPECT_EQ(view.SwitchView(kServicesView), RightPage::Service);
    EXPECT_EQ(ctx.tree_view_mode.load(), 1);
    EXPECT_EQ(view.tree().first()->caption(), "Services");
    EXPECT_EQ(view.SwitchView(kTablesView), RightPage::Rf);
    EXPECT_EQ(Dump(view.tree()), before);
    EXPECT_EQ(ctx.tree_view_mode.load(), 0);
}

TEST_F(TablesViewTest, ServicesViewBracketsTheTreeOnlyWhenItChanges) {
    feed_section(0, pat_section(7, 1, {{1, 0x100}}));
    feed_section(17, sdt_section(7, 2, 1, {{1, "Provider", "One"}}));
    state.values.acquisition_running = true;  // the switch builds the view
    view.SwitchView(kServicesView);
    ASSERT_EQ(captions(root()), std::vector<std::string>{"One (0x1, 1)"});
    int updates = 0;
    view.tree().on_update = [&](bool begin) { updates += begin; };
    // Repeats of what is shown: nothing for a model to follow.
    feed_section(0, pat_section(7, 1, {{1, 0x100}}));
    feed_section(17, sdt_section(7, 2, 1, {{1, "Provider", "One"}}));
    EXPECT_EQ(updates, 0);
    // A service renamed: one update, and the new name in it.
    feed_section(17, sdt_section(7, 2, 2, {{1, "Provider", "Two"}}));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(captions(root()), std::vector<std::string>{"Two (0x1, 1)"});
    view.tree().on_update = nullptr;
}

TEST_F(TablesViewTest, TreeTextIndentsTwoSpacesPerLevel) {
    feed_section(16, nit(0));
    const std::string text = TreeText(view.tree());
    EXPECT_TRUE(
        text.starts_with("Tables\n  NIT (1)\n    Actual (1)\n"
                         "      NIT_actual (Network ID 12289, s0)\n        table_id"))
        << text;
}

}  // namespace
}  // namespace zentrio::test
