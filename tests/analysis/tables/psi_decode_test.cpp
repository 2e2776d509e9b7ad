// PAT, CAT, PMT and private sections through decode_packet.
#include <gtest/gtest.h>

#include "tests/analysis/tables/decoder_fixture.h"

namespace zentrio::test {
namespace {

using PsiTest = DecoderTest;

TEST_F(PsiTest, PatFillsPmtPidsAndKeepsThemUntilANewVersion) {
    feed_section(0, pat_section(0x0101, 3, {{0, 16}, {0x0102, 0x0200}, {0x0101, 0x0100}}));
    auto pat = ctx.pat.load();
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->transport_stream_id, 0x0101);
    EXPECT_EQ(pat->network_pid, 16);
    EXPECT_EQ(pat->version, (3 << 1) | 1);
    EXPECT_EQ(pat->program_count, 3);
    EXPECT_EQ(pmt_pids(), (std::vector<uint16_t>{0x0200, 0x0100}));  // section order

    // Same transport_stream_id and version byte: nothing changes, even with other programs.
    feed_section(0, pat_section(0x0101, 3, {{0x0103, 0x0300}}));
    EXPECT_EQ(ctx.pat.load(), pat);
    EXPECT_EQ(pmt_pids(), (std::vector<uint16_t>{0x0200, 0x0100}));

    // A new version clears and refills the list.
    feed_section(0, pat_section(0x0101, 4, {{0x0103, 0x0300}}));
    EXPECT_NE(ctx.pat.load(), pat);
    EXPECT_EQ(pmt_pids(), (std::vector<uint16_t>{0x0300}));
    EXPECT_EQ(count(Etr::CrcError), 0);
}

TEST_F(PsiTest, BadPatSectionsAreCountedOrDropped) {
    Bytes bad_crc = pat_section(1, 0, {{1, 0x100}});
    bad_crc[9] ^= 0x01;
    feed_section(0, bad_crc);
    EXPECT_EQ(count(Etr::CrcError), 1);
    EXPECT_FALSE(ctx.pat.load());
    // Logged with its PID, as the other counted faults are.
    EXPECT_EQ(ctx.state.log_list.snapshot(), std::vector<std::string>{"0;CRC"});

    feed_section(0, long_section(0x01, 1, 0, {0, 1, 0xE1, 0x00}));  // a CAT on PID 0
    EXPECT_EQ(count(Etr::PatError2), 1);
    EXPECT_FALSE(ctx.pat.load());

    Bytes too_short = pat_section(1, 0, {});  // section_length 9 < 13
    feed_section(0, too_short);
    EXPECT_FALSE(ctx.pat.load());
    EXPECT_EQ(count(Etr::CrcError), 1);
}

TEST_F(PsiTest, PmtClassifiesItsPidsAndCreatesTheProgram) {
    feed_section(0, pat_section(1, 0, {{0x10, 0x100}}));
    const Bytes ecm = descriptor(0x09, {0x05, 0x00, 0xE1, 0x50});
    feed_section(0x100,
                 pmt_section(0x10, 0, 0x101, {{0x1B, 0x101}, {0x03, 0x102, ecm}, {0x05, 0x103}}));
    auto programs = ctx.programs.load();
    ASSERT_TRUE(programs);
    ASSERT_EQ(programs->programs.size(), 1u);
    auto pmt = programs->programs[0].pmt;
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->pcr_pid, 0x101);
    ASSERT_EQ(pmt->streams.size(), 3u);
    EXPECT_EQ(pmt->streams[1].descriptors.at(0).tag, 0x09);

    struct Expect {
        uint16_t pid;
        uint8_t kind;
        uint8_t stream_type;
    };
    for (const Expect& e :
         {Expect{0x100, kKindPsi, 128}, Expect{0x101, kKindPcr, 0x1B}, Expect{0x102, 0, 0x03},
          Expect{0x150, kKindEcm, 0}, Expect{0x103, 0, 0x05}}) {
        const pid_record* r = record(e.pid);
        ASSERT_TRUE(r) << e.pid;
        EXPECT_EQ(r->kind, e.kind) << e.pid;
        EXPECT_EQ(r->stream_type, e.stream_type) << e.pid;
        EXPECT_EQ(r->first_tick, 0u);
        EXPECT_EQ(r->last_cc, 255);
    }
    const s_program_list* prog = state.program_list.find(0x10);
    ASSERT_TRUE(prog);
    EXPECT_EQ(prog->pmt_pid, 0x100);
    EXPECT_EQ(prog->pcr_pid, 0x101);
    EXPECT_EQ(prog->streams, pmt);

    // The dissection's lists, and a private section on the stream_type 5 PID.
    note_pmt_pids(ctx, *pmt);
    EXPECT_EQ(ctx.pcr_pid_list.pids(), (std::vector<uint16_t>{0x101}));
    EXPECT_EQ(ctx.private_pid_list.pids(), (std::vector<uint16_t>{0x103}));
    Bytes ait_body{0xF0, 0x00, 0xF0, 0x00};
    feed_section(0x103, long_section(0x74, 0x0010, 2, ait_body));
    auto privates = ctx.privates.load();
    ASSERT_TRUE(privates);
    const private_table* ait = privates->find(0x103);
    ASSERT_TRUE(ait);
    EXPECT_EQ(ait->table_id, 0x74);
    EXPECT_EQ(ait->first_loop_length, 0);
    EXPECT_EQ(ait->second_loop_length, 0);

    reset_table_lists(ctx);
    EXPECT_EQ(ctx.pcr_pid_list.size(), 0u);
    EXPECT_FALSE(ctx.private_pid_list.contains(0x103));
    EXPECT_TRUE(ctx.sdt_changed.load());
}

TEST_F(PsiTest, PmtWithAdaptationFieldIsReadAfterThePointerField) {
    feed_section(0, pat_section(1, 0, {{7, 0x200}}));
    const Bytes pmt = pmt_section(7, 1, 0x201, {{0x02, 0x201}});
    PacketSpec s{.pid = 0x200, .afc = 3, .pusi = true, .adaptation_length = 20};
    s.payload.push_back(0x00);  // pointer_field
    s.payload.insert(s.payload.end(), pmt.begin(), pmt.end());
    feed(make_packet(s));
    auto programs = ctx.programs.load();
    ASSERT_TRUE(programs && programs->programs[0].pmt);
    EXPECT_EQ(programs->programs[0].pmt->program_number, 7);
    EXPECT_EQ(count(Etr::CrcError), 0);
}

TEST_F(PsiTest, PmtBeforeThePatIsDroppedLiveAndKeptInAFile) {
    feed_section(0x200, pmt_section(7, 1, 0x201, {{0x02, 0x201}}));
    feed_section(0, pat_section(1, 0, {{7, 0x200}}));
    EXPECT_FALSE(ctx.programs.load()->programs[0].pmt);
    EXPECT_EQ(record(0x201), nullptr);
    EXPECT_TRUE(decode_held_packets(ctx).empty());

    // A file: the PMT and a section on a PID the PAT does not name are held,
    // a PES PID is not; the PAT's PID alone comes back, decoded where it
    // lay in the stream (packet 1, the PAT being packet 3).
    tables_free(ctx);
    ctx.hold_until_pat = true;
    feed_section(0x300, pmt_section(9, 1, 0x301, {{0x02, 0x301}}));
    feed_section(0x200, pmt_section(7, 1, 0x201, {{0x02, 0x201}}));
    feed(make_packet({.pid = 0x201, .pusi = true, .payload = {0, 0, 1, 0xE0}}));
    EXPECT_EQ(ctx.dec.held.bytes.size(), 2 * 188u);
    EXPECT_TRUE(decode_held_packets(ctx).empty());  // no PAT yet
    feed_section(0, pat_section(1, 0, {{7, 0x200}}));
    EXPECT_EQ(ctx.pat.load()->position.packet, 3);
    EXPECT_EQ(decode_held_packets(ctx), std::vector<uint16_t>{0x200});
    const auto pmt = ctx.programs.load()->programs[0].pmt;
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->pcr_pid, 0x201);
    EXPECT_EQ(pmt->position.packet, 1);
    EXPECT_EQ(pmt->position.file_offset, -1);  // not a file's
    EXPECT_TRUE(decode_held_packets(ctx).empty());
    // Nothing more is held once the PAT came.
    feed_section(0x300, pmt_section(9, 2, 0x301, {{0x02, 0x301}}));
    EXPECT_TRUE(ctx.dec.held.bytes.empty());
}

TEST_F(PsiTest, SectionEndingInsideTheNextSectionsPacketIsCompleted) {
    // A PMT of two packets whose second packet also starts the next version.
    feed_section(0, pat_section(1, 0, {{7, 0x200}}));
    std::vector<PmtStream> many;
    for (uint16_t i = 0; i < 40; ++i) many.push_back({0x06, uint16_t(0x300 + i)});
    const Bytes first = pmt_section(7, 1, 0x300, many);  // 12 + 200 + 4 bytes: two packets
    const Bytes second = pmt_section(7, 2, 0x301, {{0x02, 0x301}});
    const size_t head = 183;
    Bytes p1{0x00};
    p1.insert(p1.end(), first.begin(), first.begin() + head);
    const size_t tail = first.size() - head;
    Bytes p2{uint8_t(tail)};
    p2.insert(p2.end(), first.begin() + head, first.end());
    p2.insert(p2.end(), second.begin(), second.end());
    feed(raw_packet(0x200, p1, true, 0));
    feed(raw_packet(0x200, p2, true, 1));
    EXPECT_EQ(count(Etr::CrcError), 0);
    auto pmt = ctx.programs.load()->programs[0].pmt;
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->version, (2 << 1) | 1);        // the second section replaced the first
    EXPECT_EQ(record(0x327)->stream_type, 0x06);  // the first one was taken too
}

TEST_F(PsiTest, CatNamesEmmPids) {
    const Bytes emm = descriptor(0x09, {0x01, 0x00, 0xE0, 0x20});
    feed_section(1, long_section(0x01, 0xFFFF, 5, emm));
    auto cat = ctx.cat.load();
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->version, (5 << 1) | 1);
    ASSERT_EQ(cat->descriptors.size(), 1u);
    ASSERT_TRUE(record(0x20));
    EXPECT_EQ(record(0x20)->kind, kKindEmm);

    feed_section(1, long_section(0x02, 1, 0, {0xE1, 0x00, 0xF0, 0x00}));
    EXPECT_EQ(count(Etr::CatError), 1);
}

}  // namespace
}  // namespace zentrio::test
