/*
 * Exercises the shared packet store from both sides: the writer's append, commit and wrap into a
 * new generation, and a reader's StoreCursor taking whole 188-byte packets through take_packet. A
 * cursor keeps a generation and a position. It reads the previous generation up to
 * prev_generation_end, then the current one up to valid_end, and is re-anchored when the writer
 * laps it. Tests set store fields directly to stage each case, then check what was taken and where
 * the cursor stands.
 */
#include "analysis/store/store_cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "analysis/store/packet_info.h"
#include "core/log_list.h"
#include "tests/support/packet_builder.h"

using namespace zentrio;
using test::make_packet;

namespace {

// A store of the given size plus a log that store_commit and take_packet write lines to.
struct Fixture {
    explicit Fixture(size_t size = 64 * 1024) : store(size) {}
    TsStore store;
    LogList log;

    // Copies one packet to a byte offset; write_pos and valid_end are left for the test to set.
    void put(int32_t at, const test::Packet& p) { std::memcpy(store.data() + at, p.data(), 188); }
};

// The PID 0x100 + n identifies the packet when it is read back.
test::Packet numbered(uint8_t n) {
    return make_packet({.pid = uint16_t(0x100 + n), .cc = n});
}

}  // namespace

// A wrap happens only at a multiple of 1316 at or past kSoftWrap, and is forced from kHardWrap on.
// 1316 × 318,716 = 419,430,256 lies 144 bytes short of 400 MiB, so only the next multiple,
// 419,431,572, wraps.
TEST(WrapRule, DecisionAroundBothThresholds) {
    struct Case {
        int32_t write_pos;
        WrapDecision expected;
    } cases[] = {
        {kSoftWrap - 1316 + 1316 - 1, WrapDecision::None},  // below 400 MiB
        {1316 * 318'716, WrapDecision::None},               // multiple, but below 400 MiB
        {1316 * 318'717, WrapDecision::Wrap},               // first multiple at/after 400 MiB
        {1316 * 318'717 + 1, WrapDecision::None},
        {kHardWrap - 1, WrapDecision::None},
        {kHardWrap, WrapDecision::ForcedWrap},
        {kHardWrap + 4096, WrapDecision::ForcedWrap},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_decision(c.write_pos), c.expected) << c.write_pos;
}

// Each append adds 2^20 bytes, so write_pos k·2^20 is a multiple of 1316 = 4·7·47 only when k is a
// multiple of 329. No such k lies in 400..499, so the 500th commit reaches kHardWrap = 524,288,000
// and forces the wrap.
TEST(WrapRule, OneMebibyteTransfersNeverMeetAMultipleOf1316AndWrapAt500MiB) {
    Fixture f(kStoreSize);
    std::vector<uint8_t> transfer(1'048'576, 0x47);
    int appends = 0;
    bool wrapped = false;
    while (!wrapped) {
        store_append(f.store, transfer.data(), int32_t(transfer.size()));
        wrapped = store_commit(f.store, f.log);
        ++appends;
    }
    EXPECT_EQ(appends, 500);
    // The old end is kept as prev_generation_end while writing restarts at 0 in generation 1.
    EXPECT_EQ(f.store.prev_generation_end, kHardWrap);
    EXPECT_EQ(f.store.forced_wraps, 1);
    EXPECT_EQ(f.store.store_generation, 1);
    EXPECT_EQ(f.store.write_pos, 0);
    EXPECT_EQ(f.store.valid_end, 0);
    EXPECT_EQ(f.log.snapshot().back(), "Prev_Buf_End=524288000");
}

// Each transfer is 800 blocks of 1316 bytes, so every commit lands on a multiple. 398 transfers
// end at 419,014,400, below 400 MiB, and 399 end at 420,067,200, the first to wrap.
TEST(WrapRule, TransfersOfWholeBlocksWrapAtTheFirstMultiplePast400MiB) {
    Fixture f(kStoreSize);
    std::vector<uint8_t> transfer(1316 * 800, 0x47);
    // The commit comes before each append, so the loop ends on the commit that follows the 399th
    // append.
    while (!store_commit(f.store, f.log))
        store_append(f.store, transfer.data(), int32_t(transfer.size()));
    EXPECT_EQ(f.store.prev_generation_end, 399 * 1316 * 800);
    EXPECT_EQ(f.store.forced_wraps, 0);
}

TEST(TakePacket, ConsumerReadsToThePreviousEndBeforeMovingToTheNewGeneration) {
    Fixture f;
    for (int i = 0; i < 3; ++i) f.put(i * 188, numbered(uint8_t(i)));
    f.store.store_generation = 1;
    f.store.prev_generation_end = 3 * 188;
    f.store.valid_end = 188;  // the new generation holds one packet (at 0, overwritten below)
    StoreCursor c;
    c.place(0, 188);
    std::vector<uint16_t> pids;
    // Not lapped: the new generation's bytes end at 188, the cursor reads from 188 on.
    for (int i = 0; i < 3; ++i) {
        TakeResult r = take_packet(f.store, c);
        if (!r.taken) break;
        pids.push_back(packet_pid(c.packet));
        // Advancing past the second packet reaches prev_generation_end 564, so the next take
        // crosses to generation 1, position 0.
        c.advance();
        // This write lands after the second take and before the cursor reaches generation 1, so
        // the third take sees PID 0x109.
        if (i == 1) f.put(0, numbered(9));  // the writer lays generation 1's first packet
    }
    EXPECT_EQ(pids, (std::vector<uint16_t>{0x101, 0x102, 0x109}));
    EXPECT_EQ(c.read_generation, 1);
    // Position 0 plus the one packet just advanced over.
    EXPECT_EQ(c.read_pos, 188);
}

// The main thread appends 20,000 numbered packets in transfers of 7 (1316 bytes) and commits each.
// Since 20,000 = 7·2857 + 1, the last transfer carries one packet. Wraps need hundreds of MiB, so
// this store never wraps.
TEST(TakePacket, AConsumerOnAnotherThreadTakesEveryPacketWholeWhileTheWriterAppends) {
    // No lock between them: what the consumer sees below valid_end must be
    // what the writer put there before it published valid_end.
    constexpr int kPackets = 20'000;
    constexpr int kPerTransfer = 7;
    Fixture f(size_t(kPackets) * 188 + 4096);
    std::vector<int> seen;
    std::thread consumer([&] {
        StoreCursor c;
        c.place(0, 0);
        while (int(seen.size()) < kPackets) {
            // The counter is read before the take, so a commit landing between a failed take and
            // the wait already differs from the value passed to wait.
            const uint32_t commits = f.store.commits.seen();
            // kPacketSize asks only for the packet itself to be committed, with no margin beyond
            // it.
            if (!take_packet(f.store, c, kPacketSize).taken) {
                f.store.commits.wait(commits, 1000);
                continue;
            }
            int n = 0;
            // The number was written over bytes 4..7, the start of the payload.
            std::memcpy(&n, c.packet + 4, sizeof n);
            seen.push_back(n);
            c.advance();
        }
    });
    std::vector<uint8_t> transfer;
    for (int n = 0; n < kPackets; ++n) {
        test::Packet p = make_packet({.cc = uint8_t(n & 15)});
        std::memcpy(p.data() + 4, &n, sizeof n);
        transfer.insert(transfer.end(), p.begin(), p.end());
        if ((n + 1) % kPerTransfer == 0 || n + 1 == kPackets) {
            store_append(f.store, transfer.data(), int32_t(transfer.size()));
            store_commit(f.store, f.log);
            transfer.clear();
        }
    }
    consumer.join();
    ASSERT_EQ(int(seen.size()), kPackets);
    // Every number in order shows that no packet was lost, repeated or read before its bytes were
    // published.
    for (int n = 0; n < kPackets; ++n) ASSERT_EQ(seen[size_t(n)], n);
}

// A StoreView taken before a copy lets store_bytes_intact tell afterwards whether the writer has
// since written over the copied bytes.
TEST(TakePacket, BytesOverwrittenWhileTheyWereCopiedAreTakenAgainFromWhereTheyAreWhole) {
    Fixture f;
    f.put(0, numbered(1));
    f.store.valid_end = 188;
    const StoreView before = f.store.view();
    EXPECT_TRUE(store_bytes_intact(f.store, before, 0, 0));
    // The writer wraps and claims the start of the next generation.
    f.store.write_pos = kSoftWrap / kWrapAlign * kWrapAlign + kWrapAlign;
    // write_pos is a multiple of kWrapAlign past kSoftWrap, so this commit wraps.
    ASSERT_TRUE(store_commit(f.store, f.log));
    EXPECT_TRUE(store_bytes_intact(f.store, before, 0, 0));  // claimed nothing yet
    f.store.claim(100);
    // Once 100 bytes are claimed, the check with 0 as its last argument fails while the one with
    // 100 holds.
    EXPECT_FALSE(store_bytes_intact(f.store, before, 0, 0));
    EXPECT_TRUE(store_bytes_intact(f.store, before, 0, 100));
    // A reset under the copy: nothing copied before it holds.
    const StoreView now = f.store.view();
    store_reset(f.store);
    // A reset fails the check even for a view taken just before it.
    EXPECT_FALSE(store_bytes_intact(f.store, now, 0, 0));
}

TEST(TakePacket, StraddlingPacketNeedsTheMissingBytesInTheNewGeneration) {
    Fixture f;
    const test::Packet p = numbered(7);
    const int32_t prev_end = 1000;
    // The packet's first 100 bytes end generation 0 at 900..999; its other 88 bytes must come from
    // generation 1 at 0..87.
    std::memcpy(f.store.data() + prev_end - 100, p.data(), 100);
    f.store.store_generation = 1;
    f.store.prev_generation_end = prev_end;
    f.store.valid_end = 87;  // one byte short of the 88 missing
    StoreCursor c;
    c.place(0, prev_end - 100);
    EXPECT_FALSE(take_packet(f.store, c).taken);
    // The failed take leaves the cursor at 900 to retry.
    EXPECT_EQ(c.read_pos, prev_end - 100);

    std::memcpy(f.store.data(), p.data() + 100, 88);
    f.store.valid_end = 88;
    ASSERT_TRUE(take_packet(f.store, c).taken);
    // Both pieces are joined into c.packet, and read_pos is already past the 88 tail bytes.
    EXPECT_TRUE(c.straddled);
    EXPECT_EQ(std::memcmp(c.packet, p.data(), 188), 0);
    EXPECT_EQ(c.read_generation, 1);
    EXPECT_EQ(c.read_pos, 88);
    c.advance();  // already moved: no further 188
    EXPECT_EQ(c.read_pos, 88);
}

TEST(TakePacket, ResynchronisesByteByByteAndJumpsGenerationsWhenNoSyncIsLeft) {
    Fixture f;
    f.put(5, numbered(1));
    // Five bytes with no sync precede the packet at 5, and valid_end 243 leaves 50 junk bytes
    // after it.
    f.store.valid_end = 5 + 188 + 50;  // 50 junk bytes follow, no 0x47 among them
    StoreCursor c;
    c.place(0, 0);
    TakeResult r = take_packet(f.store, c);
    ASSERT_TRUE(r.taken);
    EXPECT_TRUE(r.resynced);
    // resync_pos keeps where the search began, 0, while read_pos lands on the sync byte at 5.
    EXPECT_EQ(r.resync_pos, 0);
    EXPECT_EQ(c.read_pos, 5);
    c.advance();
    r = take_packet(f.store, c);  // junk to the end of the current generation
    EXPECT_FALSE(r.taken);
    EXPECT_TRUE(r.resynced);
    // The scan uses up the junk and leaves read_pos at valid_end, 243.
    EXPECT_EQ(c.read_pos, f.store.valid_end);

    // Same junk tail in a previous generation: the cursor moves to the new one.
    f.store.store_generation = 1;
    // Generation 0 now ends at 253. Reaching it with no sync moves the cursor to generation 1,
    // position 0, where nothing is valid yet, so nothing is taken.
    f.store.prev_generation_end = f.store.valid_end + 10;
    f.store.valid_end = 0;
    c.place(0, 5 + 188);
    r = take_packet(f.store, c);
    EXPECT_FALSE(r.taken);
    EXPECT_EQ(c.read_generation, 1);
    EXPECT_EQ(c.read_pos, 0);
}

// ahead 1880 = 10 · 188. From position 0 the take needs valid_end ≥ 1880, so 1692 is one packet
// short.
TEST(TakePacket, DecoderWaitsForTenPacketsAheadInTheCurrentGeneration) {
    Fixture f;
    for (int i = 0; i < 10; ++i) f.put(i * 188, numbered(uint8_t(i)));
    f.store.valid_end = 9 * 188;
    StoreCursor c;
    c.place(0, 0);
    EXPECT_FALSE(take_packet(f.store, c, 1880).taken);
    f.store.valid_end = 10 * 188;
    EXPECT_TRUE(take_packet(f.store, c, 1880).taken);
}

// With the store at generation 2, a cursor in generation 0 is lapped wherever it stands. The take
// reports it, moves it into generation 2 and takes the packet at 0.
TEST(TakePacket, LappedConsumerIsReanchoredAndLogged) {
    Fixture f;
    f.put(0, numbered(3));
    f.store.store_generation = 2;
    f.store.prev_generation_end = 4000;
    f.store.valid_end = 188;
    StoreCursor c;
    c.place(0, 376);  // two generations behind
    TakeResult r = take_packet(f.store, c, kPacketSize, &f.log);
    EXPECT_TRUE(r.lapped);
    ASSERT_TRUE(r.taken);
    EXPECT_EQ(packet_pid(c.packet), 0x103);
    EXPECT_EQ(c.read_generation, 2);
    // The line holds the old generation, the old position and the new generation, in that order.
    EXPECT_EQ(f.log.snapshot().back(), "lapped;0;376;2");

    // One generation behind, and the writer has already passed the cursor.
    c.place(1, 100);
    f.store.valid_end = 188;
    // Position 100 of generation 1 lies below generation 2's valid_end of 188.
    EXPECT_TRUE(take_packet(f.store, c, kPacketSize, &f.log).lapped);

    // An append not yet committed has overwritten the old bytes as well.
    f.store.store_generation = 3;
    f.store.valid_end = 0;
    f.store.claim(1000);
    c.place(2, 600);
    // Claimed bytes count too: 1000 claimed bytes in generation 3 overtake generation 2's position
    // 600 but not position 1000.
    EXPECT_TRUE(cursor_overtaken(f.store, 2, 600));
    EXPECT_FALSE(cursor_overtaken(f.store, 2, 1000));
}

// Generation 0 can still be read from 5000 up to 10,000. From write_pos 1000, an append of 4000
// ends exactly at 5000 and is allowed, while 4001 would overwrite the byte at 5000.
TEST(BackPressure, AppendWaitsForAConsumerStillReadingTheOldGeneration) {
    Fixture f;
    f.store.store_generation = 1;
    f.store.prev_generation_end = 10'000;
    f.store.write_pos = f.store.valid_end = 1000;
    StoreCursor c;
    c.place(0, 5000);
    const StoreCursor* cs[] = {&c};
    EXPECT_TRUE(store_append_is_safe(f.store, cs, 1, 4000));
    EXPECT_FALSE(store_append_is_safe(f.store, cs, 1, 4001));
    // A cursor in the current generation sets no limit here: even 100,000 bytes pass.
    c.place(1, 0);
    EXPECT_TRUE(store_append_is_safe(f.store, cs, 1, 100'000));
    // An append that would wrap needs every cursor in the current generation.
    c.place(0, 9000);
    f.store.write_pos = kHardWrap - 10;
    // Ten bytes bring write_pos to kHardWrap, a forced wrap, which a cursor still in generation 0
    // blocks.
    EXPECT_FALSE(store_append_is_safe(f.store, cs, 1, 10));
}

TEST(TakePacket, TheWritersOwnTakeLeavesThePacketInTheStoreAndMatchesTheCopyingTake) {
    // Junk to resync over, packets, a generation that ends inside a packet
    // the next one completes, and a tail shorter than the decoder's margin.
    // The old generation lies past what the new one has written over.
    Fixture f;
    const int32_t old_start = 3000;
    // 3 junk bytes at 3000, packets 0..11 from 3003, and packet 12's first 100 bytes at
    // 5259..5358, so prev_generation_end is 5359. Its other 88 bytes sit at 0..87, then packets
    // 13..26 run up to 2720, below 3000.
    const int32_t prev_end = old_start + 3 + 12 * 188 + 100;
    f.store.data()[old_start] = 0x00;
    f.store.data()[old_start + 1] = 0x11;
    f.store.data()[old_start + 2] = 0x22;
    for (int i = 0; i < 12; ++i) f.put(old_start + 3 + i * 188, numbered(uint8_t(i)));
    const test::Packet straddling = numbered(12);
    std::memcpy(f.store.data() + prev_end - 100, straddling.data(), 100);
    std::memcpy(f.store.data(), straddling.data() + 100, 88);
    for (int i = 0; i < 14; ++i) f.put(88 + i * 188, numbered(uint8_t(13 + i)));
    f.store.store_generation = 1;
    f.store.prev_generation_end = prev_end;
    f.store.write_pos = 88 + 14 * 188;
    f.store.valid_end = f.store.write_pos;

    // With kPacketSize all 27 packets pass. With 1880 the margin binds only in generation 1, where
    // the packet at 88 + 188·i needs 88 + 188·i + 1880 ≤ 2720, so i ≤ 4, giving 13 + 5 = 18.
    for (const int32_t ahead : {kPacketSize, 10 * kPacketSize}) {
        SCOPED_TRACE(ahead);
        StoreCursor copied, in_place;
        copied.place(0, old_start);
        in_place.place(0, old_start);
        int taken = 0;
        for (int step = 0; step < 40; ++step) {
            const TakeResult a = take_packet(f.store, copied, ahead, &f.log);
            const TakeResult b = take_packet_as_writer(f.store, in_place, ahead, &f.log);
            ASSERT_EQ(a.taken, b.taken);
            ASSERT_EQ(a.resynced, b.resynced);
            ASSERT_EQ(copied.read_generation, in_place.read_generation);
            ASSERT_EQ(copied.read_pos, in_place.read_pos);
            // Neither taken nor resynced means the takes have stopped; a resync without a packet
            // is followed by another try.
            if (!a.taken && !a.resynced) break;
            if (!a.taken) continue;
            ++taken;
            EXPECT_EQ(std::memcmp(copied.bytes(), in_place.bytes(), kPacketSize), 0);
            // Left in the store unless it straddles the generations.
            EXPECT_EQ(in_place.bytes() != in_place.packet, !in_place.straddled);
            copied.advance();
            in_place.advance();
        }
        EXPECT_EQ(taken, ahead == kPacketSize ? 27 : 18);
    }
}
