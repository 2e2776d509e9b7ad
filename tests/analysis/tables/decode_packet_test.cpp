// Packet checks, scrambling indicators and the routing of decode_packet.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/analysis/tables/decoder_fixture.h"

namespace zentrio::test {
namespace {

using PacketTest = DecoderTest;

// Each packet carries exactly one fault, so each case isolates one result code; the null PID 8191
// and an unlisted PID both decode as kDecodeOk.
TEST_F(PacketTest, ResultCodes) {
    struct Case {
        const char* what;
        Packet packet;
        size_t length;
        int code;
    };
    Packet bad_sync = make_packet({.pid = 0x100});
    // 0x46 is one bit off the MPEG-TS sync byte 0x47, so only the sync check can fail.
    bad_sync[0] = 0x46;
    Packet afc0 = make_packet({.pid = 0x100});
    // Clearing bits 5 and 4 of byte 3 sets adaptation_field_control to 00, which the decoder
    // reports as no payload.
    afc0[3] &= 0xCF;
    Packet scrambled = make_packet({.pid = 0x100});
    // Setting the top bit of byte 3 makes transport_scrambling_control non-zero.
    scrambled[3] |= 0x80;
    const Case cases[] = {
        {"sync", bad_sync, 188, kDecodeBadSync},
        {"length", make_packet({.pid = 0x100}), 187, kDecodeBadLength},
        {"transport error", make_packet({.pid = 0x100, .tei = true}), 188, kDecodeTransportError},
        {"scrambled", scrambled, 188, kDecodeScrambled},
        {"afc 0", afc0, 188, kDecodeNoPayload},
        {"null", make_packet({.pid = 8191}), 188, kDecodeOk},
        {"unknown pid", make_packet({.pid = 0x1234}), 188, kDecodeOk},
    };
    for (const Case& c : cases) {
        uint16_t pid = 0;
        EXPECT_EQ(decode_packet(ctx, c.packet.data(), c.length, pid), c.code) << c.what;
    }
    // Of the seven cases only the bad sync byte raises SyncByteError; the 187-byte case returns
    // kDecodeBadLength without counting one.
    EXPECT_EQ(count(Etr::SyncByteError), 1);
}

TEST_F(PacketTest, ScrambledPacketsFeedTheirIndicators) {
    auto scrambled = [](uint16_t pid) {
        Packet p = make_packet({.pid = pid});
        // 0xC0 sets both transport_scrambling_control bits.
        p[3] |= 0xC0;
        return p;
    };
    // The PAT maps program 1 to PID 0x100, so a scrambled packet there counts as a scrambled PMT,
    // as one on PID 0 counts as a scrambled PAT.
    feed_section(0, pat_section(1, 0, {{1, 0x100}}));
    feed(scrambled(0));
    feed(scrambled(0x100));
    EXPECT_EQ(count(Etr::PatError2), 1);
    EXPECT_EQ(count(Etr::PmtError2), 1);

    // CAT_error: only once more than 2000 ms have passed since Play, and only
    // while no packet of PID 1 was seen.
    state.values.play_tick = clock.tick_ms();
    // At exactly 2000 ms "more than 2000 ms" does not hold yet; the next millisecond crosses it.
    clock.advance_ms(2000);
    feed(scrambled(0x200));
    EXPECT_EQ(count(Etr::CatError), 0);
    clock.advance_ms(1);
    feed(scrambled(0x200));
    EXPECT_EQ(count(Etr::CatError), 1);
    {
        // pid_list is changed under store_lock; once PID 1 is listed, more scrambled packets add
        // no CatError.
        std::unique_lock lock(state.store_lock);
        state.pid_list.insert(1);
    }
    feed(scrambled(0x200));
    EXPECT_EQ(count(Etr::CatError), 1);
}

TEST_F(PacketTest, Pid17RoutesByTableId) {
    // On PID 17 table_id 0x4A is published as a BAT, its id field landing in network_id.
    feed_section(17, long_section(0x4A, 0x1234, 0, {0xF0, 0x00, 0xF0, 0x00, 0, 0, 0, 0, 0, 0}));
    auto bat = ctx.bat.load();
    ASSERT_TRUE(bat);
    EXPECT_EQ(bat->network_id, 0x1234);
    EXPECT_EQ(bat->table_id, 0x4A);

    // Table id 0x50 is not taken on PID 17 and counts one SdtActualError.
    feed_section(17, long_section(0x50, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(count(Etr::SdtActualError), 1);

    // On PID 19 table_id 0x71 is stored as an RST holding the whole 6-byte section.
    feed_section(19, Bytes{0x71, 0x70, 0x03, 1, 2, 3});
    ASSERT_TRUE(ctx.rst.load());
    EXPECT_EQ(ctx.rst.load()->section.size(), 6u);
    // Table id 0x75 counts RstError, while 0x72 is kept as a stuffing table tagged with PID 19.
    feed_section(19, Bytes{0x75, 0x70, 0x03, 1, 2, 3});
    EXPECT_EQ(count(Etr::RstError), 1);
    feed_section(19, Bytes{0x72, 0x70, 0x03, 9, 9, 9});
    ASSERT_TRUE(ctx.st.load());
    EXPECT_EQ(ctx.st.load()->pid, 19);
}

TEST_F(PacketTest, AdaptationOnlyPacketsCarryNoSections) {
    feed_section(20, Bytes{0x70, 0x70, 0x05, 0xE3, 0x4B, 0x12, 0x00, 0x00});
    // With afc 2 the packet carries only an adaptation field, so there is no section to check and
    // the TDT already seen on PID 20 raises nothing.
    feed(make_packet({.pid = 20, .afc = 2}));
    EXPECT_EQ(count(Etr::TdtError), 0);
}

}  // namespace
}  // namespace zentrio::test
