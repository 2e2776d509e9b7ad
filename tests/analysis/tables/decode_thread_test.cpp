// The decoding thread on a store: what it reads, when it calls the main
// thread, and how it heals a lost sync.
#include <gtest/gtest.h>

#include <set>

#include "analysis/store/store_cursor.h"
#include "analysis/tables/decode_thread.h"
#include "core/main_thread_caller.h"
#include "tests/support/section_builder.h"

namespace zentrio::test {
namespace {

constexpr DecodeThreadTimings kFast{1, 1, 1};

class DecodeThreadTest : public ::testing::Test {
  protected:
    void append(const std::vector<Packet>& packets) {
        Bytes bytes;
        for (const auto& p : packets) zentrio::test::append(bytes, p);
        append(bytes);
    }
    void append(const Bytes& bytes) {
        store_append(state.store, bytes.data(), int32_t(bytes.size()));
        store_commit(state.store, state.log_list);
    }
    // Runs the main loop until `done` holds (or a generous number of passes).
    template <class Pred>
    bool serve_until(Pred done) {
        for (int i = 0; i < 20000 && !done(); ++i) caller.process_pending(1);
        return done();
    }
    std::vector<Packet> psi() {
        uint8_t cc0 = 0, cc1 = 0;
        auto out = packetize(0, pat_section(1, 0, {{5, 0x100}}), cc0);
        auto pmt = packetize(0x100, pmt_section(5, 0, 0x101, {{0x1B, 0x101}}), cc1);
        out.insert(out.end(), pmt.begin(), pmt.end());
        return out;
    }

    ManualClock clock;
    AnalysisState state{clock, 1 << 20};
    TablesContext ctx{state};
    HeadlessMainThreadCaller caller;
};

TEST_F(DecodeThreadTest, KeepsTenPacketsBackUntilDrainedAndCallsTheTreePerMode) {
    std::vector<uint16_t> updates;
    state.values.acquisition_running = true;
    TDecodeThread thread(
        ctx, caller, [&](uint16_t pid) { updates.push_back(pid); }, kFast);
    ASSERT_TRUE(serve_until([&] { return thread.reading(); }));

    std::vector<Packet> packets = psi();
    for (int i = 0; i < 12; ++i) packets.push_back(make_packet({.pid = 0x101, .cc = uint8_t(i)}));
    append(packets);  // 14 packets: the first five have ten packets' bytes ahead of them
    ASSERT_TRUE(serve_until([&] { return thread.decoded() == 5; }));
    EXPECT_TRUE(ctx.programs.load() && ctx.programs.load()->programs[0].pmt);
    // Tables view: the PAT and PMT PIDs, not the video.
    EXPECT_EQ(updates, (std::vector<uint16_t>{0, 0x100}));
    EXPECT_FALSE(thread.caught_up());

    // Services view: PIDs below 32 only; PIDs view: every decoded packet.
    ctx.tree_view_mode = int(TreeViewMode::Services);
    uint8_t cc0 = 1, cc1 = 1;
    append(packetize(0x100, pmt_section(5, 0, 0x101, {{0x1B, 0x101}}), cc1));
    append(packetize(0, pat_section(1, 0, {{5, 0x100}}), cc0));
    ASSERT_TRUE(serve_until([&] { return thread.decoded() == 7; }));  // two more videos
    EXPECT_EQ(updates, (std::vector<uint16_t>{0, 0x100}));
    ctx.tree_view_mode = int(TreeViewMode::Pids);
    thread.set_drain(true);
    ASSERT_TRUE(serve_until([&] { return thread.caught_up(); }));
    EXPECT_EQ(thread.decoded(), 16u);
    EXPECT_EQ(thread.failures(), 0u);

    // The last packet's update may still be on its way: it is served before the end.
    thread.terminate();
    ASSERT_TRUE(serve_until([&] { return thread.finished(); }));
    std::vector<uint16_t> want{0, 0x100};
    want.insert(want.end(), 7, 0x101);
    want.insert(want.end(), {0x100, 0});
    EXPECT_EQ(updates, want);
}

TEST_F(DecodeThreadTest, CountsResyncsAndFailures) {
    state.values.acquisition_running = true;
    TDecodeThread thread(ctx, caller, nullptr, kFast);
    ASSERT_TRUE(serve_until([&] { return thread.reading(); }));
    thread.set_drain(true);

    Bytes bytes{0x00, 0x11, 0x22};  // three bytes of garbage before the first packet
    for (const auto& p : psi()) zentrio::test::append(bytes, p);
    zentrio::test::append(bytes, make_packet({.pid = 0x200, .tei = true}));
    append(bytes);
    ASSERT_TRUE(serve_until([&] { return thread.caught_up(); }));
    EXPECT_EQ(thread.resyncs(), 1u);
    EXPECT_EQ(thread.failures(), 1u);  // the transport-error packet
    bool logged = false;
    for (const auto& line : state.log_list.snapshot()) logged |= line == "no_sync - decode;0";
    EXPECT_TRUE(logged);
    EXPECT_TRUE(ctx.pat.load());

    // Stop and start again: the tables stay, the cursor goes back to the start of the generation.
    state.values.acquisition_running = false;
    ASSERT_TRUE(serve_until([&] { return !thread.reading(); }));
    state.values.acquisition_running = true;
    ASSERT_TRUE(serve_until([&] { return thread.reading(); }));
    ASSERT_TRUE(serve_until([&] { return thread.caught_up(); }));
    EXPECT_EQ(thread.resyncs(), 1u);

    thread.terminate();
    ASSERT_TRUE(serve_until([&] { return thread.finished(); }));
}

TEST_F(DecodeThreadTest, AStoreEndingInsideAPacketIsCaughtUpOnceDrained) {
    state.values.acquisition_running = true;
    TDecodeThread thread(ctx, caller, nullptr, kFast);
    ASSERT_TRUE(serve_until([&] { return thread.reading(); }));
    Bytes bytes;
    for (const auto& p : psi()) zentrio::test::append(bytes, p);
    const Packet cut = make_packet({.pid = 0x101});
    bytes.insert(bytes.end(), cut.begin(), cut.begin() + 100);
    append(bytes);
    thread.set_drain(true);
    ASSERT_TRUE(serve_until([&] { return thread.caught_up(); }));
    EXPECT_EQ(thread.decoded(), 2u);
    EXPECT_EQ(thread.failures(), 0u);
    thread.terminate();
    ASSERT_TRUE(serve_until([&] { return thread.finished(); }));
}

}  // namespace
}  // namespace zentrio::test
