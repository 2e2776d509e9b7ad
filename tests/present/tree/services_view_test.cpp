// The Services and PIDs views over hand-made program and PID lists.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "present/names/names.h"
#include "present/tree/services_view.h"
#include "tests/support/section_builder.h"

namespace zentrio::test {
namespace {

class ServicesViewTest : public ::testing::Test {
  protected:
    ServicesViewTest() {
        tables_init(ctx);
        // Both tables present, so the views may build.
        ctx.pat.store(std::make_shared<pat_table>());
        ctx.sdt.store(std::make_shared<sdt_table>());
        ctx.programs.store(std::make_shared<ProgramSet>());
    }

    s_program_list& service(uint16_t id, uint16_t pmt, uint16_t pcr, std::vector<es_entry> es,
                            std::string name = "", uint8_t type = 1) {
        auto p = std::make_unique<s_program_list>();
        p->program_number = id;
        p->pmt_pid = pmt;
        p->pcr_pid = pcr;
        p->service_name = std::move(name);
        p->service_type = type;
        auto pmt_record = std::make_shared<pmt_table>();
        pmt_record->streams = std::move(es);
        p->streams = pmt_record;
        return *state.program_list.insert(std::move(p));
    }
    static es_entry stream(uint8_t type, uint16_t pid, uint16_t ca_pid = 0) {
        es_entry e{type, pid, {}};
        if (ca_pid)
            e.descriptors.push_back(
                {0x09, 4, {0x01, 0x00, uint8_t(0xE0 | (ca_pid >> 8)), uint8_t(ca_pid)}});
        return e;
    }
    pid_record& pid(uint16_t p, uint8_t kind, uint8_t stream_type, int packets, uint32_t first,
                    uint32_t last) {
        pid_record& r = *state.pid_list.insert(p);
        r.kind = kind;
        r.stream_type = stream_type;
        r.packets = packets;
        r.first_tick = first;
        r.last_tick = last;
        r.span_ms = last - first;
        return r;
    }

    ManualClock clock;
    AnalysisState state{clock, 1 << 16};
    TablesContext ctx{state};
    TextTree tree;
};

TEST_F(ServicesViewTest, ServicesOfPidAndServiceKind) {
    service(16, 0x100, 0x101, {stream(0x02, 0x101)});
    service(17, 0x110, 0x111, {stream(0x02, 0x101), stream(0x03, 0x112, 0x500)}, "", 0x02);
    service(18, 0x120, 0x121, {stream(0x03, 0x122, 0x500)}, "", 0x0C);
    // The PCR match of service 16 ends the walk.
    EXPECT_EQ(ServicesOfPid(state.program_list, 0x101, false), "0x10 (16)");
    EXPECT_EQ(ServicesOfPid(state.program_list, 0x500, false), "0x11 (17), 0x12 (18)");
    EXPECT_EQ(ServicesOfPid(state.program_list, 0x110, true), "0x11 (17)");
    EXPECT_EQ(ServicesOfPid(state.program_list, 0x110, false), "");
    EXPECT_EQ(ServiceKind(state.program_list, 16), 1);
    EXPECT_EQ(ServiceKind(state.program_list, 17), 2);
    EXPECT_EQ(ServiceKind(state.program_list, 18), 3);
    EXPECT_EQ(ServiceKind(state.program_list, 99), 0);
}

TEST_F(ServicesViewTest, ServicesViewListsStreamsEcmsAndPcr) {
    service(16, 0x100, 0x101,
            {stream(0x02, 0x101), stream(0x03, 0x102, 0x500), stream(0x03, 0x103, 0x500)},
            "Video One");
    service(3, 0x30, 0x31, {stream(0x03, 0x32)});
    ServicesViewState st;
    ctx.sdt_changed = true;
    EXPECT_EQ(BuildServicesView(tree, ctx, st), (std::vector<uint16_t>{16, 3}));
    EXPECT_FALSE(ctx.sdt_changed.load());
    const TreeNode* root = tree.first();
    ASSERT_EQ(root->child_count(), 2u);
    // A service without a name sorts first; its caption begins with " (0x".
    EXPECT_EQ(root->child(0)->caption(), " (0x3, 3)");
    const TreeNode* one = root->child(1);
    EXPECT_EQ(one->caption(), "Video One (0x10, 16)");
    std::vector<std::string> lines;
    for (size_t i = 0; i < one->child_count(); ++i) lines.push_back(one->child(i)->caption());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Provider = ", "CA Mode = not scrambled", "running_status = undefined",
                         "EIT Schedule = not present", "EIT PF = not present", "0x100, (256) PMT",
                         "0x101, (257) " + std::string(StreamTypeName(2)),
                         "0x102, (258) " + std::string(StreamTypeName(3)), "0x500, (1280) ECM",
                         "0x103, (259) " + std::string(StreamTypeName(3))}));
    // The PCR in its own stream gets a line only when no stream carries it.
    EXPECT_EQ(root->child(0)->child(root->child(0)->child_count() - 1)->caption(),
              "0x31, (49) PCR");
    EXPECT_EQ(ServicesImageIndex(state.program_list, one), 3);
    // The grid rows of both services, in list order, waiting for the window.
    ASSERT_EQ(st.new_rows.size(), 2u);
    EXPECT_EQ(st.new_rows[0], (GridRow{"", "Video One", "0x0010 (16)",
                                       std::string(ServiceTypeName(1)) + " (0x01)", "", "No", ""}));
    EXPECT_EQ(st.new_rows[1][2], "0x0003 (3)");
    st.new_rows.clear();

    // Only once per SDT replacement; then only new services are added.
    EXPECT_TRUE(BuildServicesView(tree, ctx, st).empty());
    ctx.sdt_changed = true;
    BuildServicesView(tree, ctx, st);
    EXPECT_EQ(tree.first()->caption(), "Services (2)");
    EXPECT_EQ(tree.first()->child_count(), 2u);
    EXPECT_TRUE(st.new_rows.empty());

    // Each line's picture follows what it stands for: the service's kind,
    // the PMT, a stream's type, an ECM or PCR line; text lines have none.
    const std::vector<int> images = {-1, -1, -1, -1, -1, 6, 12, 5, 4, 5};
    for (size_t i = 0; i < one->child_count(); ++i)
        EXPECT_EQ(ServicesImageIndex(state.program_list, one->child(i)), images[i])
            << one->child(i)->caption();
    EXPECT_EQ(ServicesImageIndex(state.program_list, root->child(0)), 3);
    EXPECT_EQ(ServicesImageIndex(state.program_list, root), -1);

    // A service renamed by a new SDT keeps its one node, named anew; a new
    // service whose caption lies inside another's still gets its own.
    state.program_list.find(16)->service_name = "Box (0x4, 4)";
    service(4, 0x40, 0x41, {}, "Box");
    ctx.sdt_changed = true;
    EXPECT_EQ(BuildServicesView(tree, ctx, st), std::vector<uint16_t>{4});
    std::vector<std::string> services;
    for (size_t i = 0; i < root->child_count(); ++i) services.push_back(root->child(i)->caption());
    EXPECT_EQ(services,
              (std::vector<std::string>{" (0x3, 3)", "Box (0x4, 4)", "Box (0x4, 4) (0x10, 16)"}));
    EXPECT_EQ(root->child(2)->child_count(), lines.size());
}

TEST_F(ServicesViewTest, PidsViewWaitsForAnnouncedPmtsAWhileOnly) {
    // The PAT names two programs; one PMT arrives, the other never does
    // (an SI-only multiplex). The PIDs show once the wait is over.
    auto programs = std::make_shared<ProgramSet>();
    programs->programs.push_back({{1, 0x100}, std::make_shared<pmt_table>(), nullptr});
    programs->programs.push_back({{2, 0x200}, nullptr, nullptr});
    ctx.programs.store(programs);
    pid(0, kKindPsi, 0, 10, 0, 1000);
    pid(0x100, kKindPsi, 128, 10, 0, 1000);
    PidsViewState st;
    EXPECT_TRUE(BuildPidsView(tree, ctx, st).empty());
    clock.advance_ms(kPmtWaitMs - 1);
    EXPECT_TRUE(BuildPidsView(tree, ctx, st).empty());
    EXPECT_FALSE(st.pmts_complete);
    clock.advance_ms(1);
    EXPECT_EQ(BuildPidsView(tree, ctx, st).size(), 2u);
    EXPECT_TRUE(st.pmts_complete);

    // With every announced PMT present nothing waits.
    programs = std::make_shared<ProgramSet>(*programs);
    programs->programs[1].pmt = std::make_shared<pmt_table>();
    ctx.programs.store(programs);
    PidsViewState fresh;
    TextTree other;
    EXPECT_EQ(BuildPidsView(other, ctx, fresh).size(), 2u);
}

TEST_F(ServicesViewTest, PidsViewRatesAndTypes) {
    service(16, 0x100, 0x101, {stream(0x02, 0x101)});
    pid(0, kKindPsi, 0, 10, 0, 1000);
    pid(0x100, kKindPsi, 128, 10, 0, 1000);
    pid(0x101, kKindPcr | kKindPts, 2, 5000, 0, 1000);
    pid(0x300, 0, 0, 1, 5, 5);
    pid(8191, 0, 0, 1000, 0, 2000);
    state.values.usb_rate = 2'000'000;
    PidsViewState st;
    EXPECT_EQ(BuildPidsView(tree, ctx, st).size(), 5u);
    EXPECT_EQ(st.pcr_services, (std::map<uint16_t, std::string>{{0x101, "0x10 (16)"}}));
    std::vector<std::string> top;
    for (size_t i = 0; i < tree.first()->child_count(); ++i)
        top.push_back(tree.first()->child(i)->caption());
    EXPECT_EQ(
        top, (std::vector<std::string>{"0x0000 (0) - 15.04 kbit/s", "0x0100 (256) - 15.04 kbit/s",
                                       "0x0101 (257) - 7.52 Mbit/s", "0x0300 (768) - 0.00 bit/s",
                                       "0x1FFF (8191) - 752.00 kbit/s", "Net Bitrate - 1.25 Mbit/s",
                                       "Overall Bitrate - 2.00 Mbit/s"}));
    auto children = [&](size_t i) {
        std::vector<std::string> out;
        const TreeNode* n = tree.first()->child(i);
        for (size_t c = 0; c < n->child_count(); ++c) out.push_back(n->child(c)->caption());
        return out;
    };
    EXPECT_EQ(children(0), std::vector<std::string>{"Type: " + std::string(ReservedPidName(0))});
    EXPECT_EQ(children(1), std::vector<std::string>{"Type: PMT"});
    EXPECT_EQ(children(2), (std::vector<std::string>{"With PCR", "With PTS",
                                                     "Type: " + std::string(StreamTypeName(2))}));
    EXPECT_EQ(children(3), std::vector<std::string>{"Type: Unreferenced"});
    EXPECT_EQ(children(4), std::vector<std::string>{"Type: Null packet"});
    EXPECT_EQ(tree.first()->caption(), "PID");
    // Grid rows: the PMT row names its service, the PCR/video PID its own.
    ASSERT_EQ(st.new_rows.size(), 5u);
    EXPECT_EQ(st.new_rows[1],
              (GridRow{"0x0100 (256)", "0x10 (16)", "15.04 kbit/s", "No", "No", "PMT"}));
    EXPECT_EQ(st.new_rows[2], (GridRow{"0x0101 (257)", "0x10 (16)", "7.52 Mbit/s", "No", "Yes",
                                       StreamTypeName(2)}));
    EXPECT_EQ(st.new_rows[4][5], "Null packet");
    EXPECT_TRUE(st.rates.empty());
    st.new_rows.clear();

    // A refresh renames in place, counts the PIDs in the root and reports
    // only the rates of the rows that exist.
    pid(0x101, kKindPcr | kKindPts, 2, 10000, 0, 1000);
    BuildPidsView(tree, ctx, st);
    EXPECT_EQ(tree.first()->caption(), "PID (5)");
    EXPECT_EQ(tree.first()->child_count(), 7u);
    EXPECT_TRUE(st.new_rows.empty());
    ASSERT_EQ(st.rates.size(), 5u);
    EXPECT_EQ(st.rates[2], (std::pair<std::string, std::string>{"0x0101 (257)", "15.04 Mbit/s"}));
}

TEST_F(ServicesViewTest, PidsOfAScrambledServiceAreScrambledOnlyForAudioAndVideo) {
    service(16, 0x100, 0x101, {stream(0x02, 0x101), stream(0x05, 0x102)}).ca_byte = 1;
    pid(0x101, kKindPcr, 2, 10, 0, 1000);
    pid(0x102, 0, 5, 10, 0, 1000);
    pid(0x103, 0, 3, 10, 0, 1000);  // audio of no service
    PidsViewState st;
    BuildPidsView(tree, ctx, st);
    ASSERT_EQ(st.new_rows.size(), 3u);
    EXPECT_EQ(st.new_rows[0][3], "Yes");
    EXPECT_EQ(st.new_rows[1][3], "No");
    EXPECT_EQ(st.new_rows[2][1], "");
    EXPECT_EQ(st.new_rows[2][3], "No");
}

TEST(BitrateText, Forms) {
    EXPECT_EQ(BitrateText(752000), "752.00 kbit/s");
    EXPECT_EQ(BitrateText(1'250'000), "1.25 Mbit/s");
    EXPECT_EQ(BitrateText(999), "999.00 bit/s");
    EXPECT_EQ(RunningStatusText(4 << 1), "running");
    EXPECT_EQ(RunningStatusText(12), "future use");
}

}  // namespace
}  // namespace zentrio::test
