#include "analysis/usb_reader/usb_transfer_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "tests/support/packet_builder.h"

namespace zentrio {
namespace {

using test::append;
using test::make_packet;

// An endpoint whose transfers finish when the test says so.
struct FakeEndpoint final : BulkInEndpoint {
    uint16_t mps = 512;
    // What the receiver holds for the flush: each synchronous read takes up
    // to its length of it; -1: reads fail. Empty, a read times out with nothing.
    int64_t held = 0;
    std::function<void()> on_sync_read;  // e.g. time passing
    int sync_reads = 0;
    std::vector<int> sync_timeouts;
    std::array<TransferPoll, kTransfersInFlight> state = pending_all();
    std::array<long, kTransfersInFlight> result{};
    std::array<uint8_t*, kTransfersInFlight> buffer{};
    std::array<size_t, kTransfersInFlight> length{};
    std::array<int, kTransfersInFlight> begun{};
    int aborts = 0;
    std::vector<int> waits;
    std::vector<uint8_t> next_data;

    uint16_t max_packet_size() const override { return mps; }
    long read_sync(uint8_t* b, size_t n, int timeout_ms) override {
        ++sync_reads;
        sync_timeouts.push_back(timeout_ms);
        if (on_sync_read) on_sync_read();
        if (held < 0) return -1;
        const auto got = std::min<int64_t>(held, int64_t(n));
        std::memset(b, 0x47, size_t(got));
        held -= got;
        return long(got);
    }
    bool begin_transfer(int slot, uint8_t* b, size_t n) override {
        ++begun[size_t(slot)];
        buffer[size_t(slot)] = b;
        length[size_t(slot)] = n;
        state[size_t(slot)] = TransferPoll::Pending;
        return true;
    }
    TransferPoll poll_transfer(int slot) override { return state[size_t(slot)]; }
    long finish_transfer(int slot) override {
        if (!next_data.empty())
            std::memcpy(buffer[size_t(slot)], next_data.data(),
                        std::min(next_data.size(), length[size_t(slot)]));
        state[size_t(slot)] = TransferPoll::Pending;
        return result[size_t(slot)];
    }
    // Cancels the reads in flight, as the real endpoint does.
    void abort() override {
        ++aborts;
        for (auto& st : state)
            if (st == TransferPoll::Pending) st = TransferPoll::Failed;
    }
    void wait_transfer(int, int timeout_ms) override { waits.push_back(timeout_ms); }

    static std::array<TransferPoll, kTransfersInFlight> pending_all() {
        std::array<TransferPoll, kTransfersInFlight> a;
        a.fill(TransferPoll::Pending);
        return a;
    }
    // The transfer in flight completes with n bytes.
    void complete(int slot, long n) {
        state[size_t(slot)] = TransferPoll::Done;
        result[size_t(slot)] = n;
    }
};

struct Rig {
    explicit Rig(int packets = 2048, size_t store = 8 << 20) : state(clock, store) {
        state.values.acquisition_running = true;
        loop = std::make_unique<UsbTransferLoop>(state, ep, main, packets, [](int) {});
    }
    ManualClock clock{5'000'000};
    AnalysisState state;
    FakeEndpoint ep;
    HeadlessMainThreadCaller main;
    std::unique_ptr<UsbTransferLoop> loop;
};

std::vector<uint8_t> packets(int count, int junk_before = 0) {
    std::vector<uint8_t> out(size_t(junk_before), 0x11);
    for (int i = 0; i < count; ++i)
        append(out, make_packet({.pid = 0x100, .cc = uint8_t(i), .payload = {0xAA}}));
    return out;
}

TEST(AlignedStart, FiveSyncBytesAtPacketSpacing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t want;
    };
    std::vector<uint8_t> four = packets(4);
    std::vector<uint8_t> false_start = packets(6, 3);
    false_start[0] = 0x47;  // a lone sync byte before the real start
    const Case cases[] = {
        {"aligned at 0", packets(5), 0},
        {"after 100 junk bytes", packets(6, 100), 100},
        {"only four packets", four, four.size()},
        {"lone sync byte skipped", false_start, 3},
        {"empty", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_aligned_start(c.data.data(), c.data.size()), c.want) << c.name;
}

TEST(UsbTransferLoop, FlushEndsWhenTheReceiverIsEmptyOrItsBoundsAreReached) {
    struct Case {
        const char* name;
        int64_t held;         // what the receiver holds; -1: reads fail
        int64_t us_per_read;  // time each read takes
        int reads;
        int64_t flushed;
        int64_t first_size;  // small, or larger when the stream came faster than the reads
    };
    constexpr int64_t kLots = int64_t(1) << 40;
    const Case cases[] = {
        {"empty receiver", 0, 0, 1, 0, 4096},
        {"40 KiB of old data", 40 * 1024, 0, 3, 40 * 1024, 4096},
        {"read error", -1, 0, 1, 0, 4096},
        {"fast stream: byte bound", kLots, 0, 16, kFlushMaxBytes, 524288},
        {"fast stream: time bound", kLots, 10'000, 10, 10 * kFlushReadBytes, 524288},
    };
    for (const Case& c : cases) {
        Rig r(0);
        r.ep.held = c.held;
        r.ep.on_sync_read = [&] { r.clock.advance_us(c.us_per_read); };
        r.loop->pass();
        EXPECT_EQ(r.ep.sync_reads, c.reads) << c.name;
        EXPECT_EQ(r.loop->flush_reads(), c.reads) << c.name;
        EXPECT_EQ(r.loop->flushed_bytes(), c.flushed) << c.name;
        for (int t : r.ep.sync_timeouts) EXPECT_LE(t, kFlushReadTimeoutMs) << c.name;
        // Every read goes out at the starting size; nothing of the flush is kept.
        for (int slot = 0; slot < kTransfersInFlight; ++slot) {
            EXPECT_EQ(r.ep.length[size_t(slot)], size_t(c.first_size)) << c.name;
            EXPECT_EQ(r.ep.begun[size_t(slot)], 1) << c.name;
        }
        EXPECT_EQ(r.state.store.write_pos, 0) << c.name;
    }
}

TEST(UsbTransferLoop, FirstTransferIsStoredFromTheAlignedStartTheNextWhole) {
    struct Case {
        const char* name;
        std::vector<uint8_t> first;
        int32_t kept;
    };
    std::vector<uint8_t> junk(2048, 0x47 ^ 0xFF);
    const Case cases[] = {
        {"37 bytes before the first packet", packets(10, 37), 2048 - 37},
        {"no sync pattern: nothing", junk, 0},
    };
    for (const Case& c : cases) {
        Rig r(4);  // 2048-byte transfers
        r.loop->pass();
        r.ep.next_data = c.first;
        r.clock.advance_us(1000);
        r.ep.complete(0, 2048);
        r.loop->pass();
        EXPECT_EQ(r.state.store.write_pos, c.kept) << c.name;
        EXPECT_EQ(r.state.store.valid_end, c.kept) << c.name;
        if (c.kept > 0) {
            EXPECT_EQ(r.state.store.data()[0], 0x47) << c.name;
            EXPECT_EQ(r.state.store.data()[188], 0x47) << c.name;
        }
        // Later transfers are stored as they come, junk and all.
        r.ep.next_data = junk;
        r.clock.advance_us(1000);
        r.ep.complete(1, 2048);
        r.loop->pass();
        EXPECT_EQ(r.state.store.write_pos, c.kept + 2048) << c.name;
    }
}

TEST(UsbTransferLoop, TransferFiguresFromTheMicrosecondClock) {
    struct Case {
        int64_t xfer_us;
        double rate;
        double udp_interval;
        int32_t transfer_ms;
    };
    // 512-byte packets x 2048 = 1,048,576 bytes per transfer. The interval per
    // 1316-byte block is cut by 0.25 % above 40 Mbit/s, by 0.1 % below.
    const Case cases[] = {
        {100'000, 83'886'080.0, 125.19, 100},
        {1'000'000, 8'388'608.0, 1253.78, 1000},
    };
    for (const Case& c : cases) {
        Rig r;
        EXPECT_EQ(r.loop->transfer_size(), 1'048'576);
        r.loop->pass();
        r.clock.advance_us(c.xfer_us);
        r.ep.complete(0, 1'048'576);
        r.loop->pass();
        EXPECT_EQ(r.loop->last_transfer_us(), c.xfer_us);
        EXPECT_DOUBLE_EQ(r.state.values.usb_rate.load(), c.rate);
        EXPECT_NEAR(r.state.values.udp_interval_us.load(), c.udp_interval, 0.005);
        EXPECT_EQ(r.state.values.transfer_ms.load(), c.transfer_ms);
        // The finished buffer goes out again; the other reads were out all along.
        EXPECT_EQ(r.ep.begun[0], 2);
        EXPECT_EQ(r.ep.begun[1], 1);
        // The maximum counts from the third completion on, once timed on a line.
        EXPECT_EQ(r.state.values.usb_rate_max.load(), 0);
        for (int slot : {1, 2}) {
            r.clock.advance_us(c.xfer_us);
            r.ep.complete(slot, 1'048'576);
            r.loop->pass();
        }
        EXPECT_DOUBLE_EQ(r.state.values.usb_rate_max.load(), c.rate);
    }
}

TEST(UsbTransferLoop, TransfersSeenTogetherAtTheStartMakeNoMaximum) {
    for (int packets : {8, 0}) {  // 4 KiB fixed, and sized by the rate
        Rig r(packets);
        r.loop->pass();
        // Two completions seen together, then each next one 1 us after.
        r.clock.advance_us(2000);
        r.ep.complete(0, long(r.ep.length[0]));
        r.loop->pass();
        for (int slot : {1, 2, 3}) {
            r.ep.complete(slot, long(r.ep.length[size_t(slot)]));
            r.loop->pass();
            r.clock.advance_us(1);
        }
        EXPECT_LT(r.state.values.usb_rate_max.load(), 100e6) << packets;
    }
}

TEST(UsbTransferLoop, ShortTransferIsStoredCountedAndLogged) {
    Rig r(4);
    r.loop->pass();
    const int32_t before = r.state.store.write_pos;
    r.ep.next_data = packets(5);
    r.clock.advance_us(1000);
    r.ep.complete(0, 940);
    r.loop->pass();
    EXPECT_EQ(r.loop->short_transfers(), 1);
    EXPECT_EQ(r.state.store.write_pos, before + 940);
    EXPECT_THAT(r.state.log_list.snapshot(), testing::Contains("L_Count=1"));
    // The rate still uses the requested size.
    EXPECT_DOUBLE_EQ(r.state.values.usb_rate.load(), 2048.0 * 8 * 1e6 / 1000);
}

TEST(UsbTransferLoop, FailedPollAbortsWaitsLogsAndResubmits) {
    Rig r(4);
    r.loop->pass();
    r.ep.waits.clear();
    r.ep.state[0] = TransferPoll::Failed;
    r.loop->pass();
    EXPECT_EQ(r.ep.aborts, 1);
    EXPECT_THAT(r.ep.waits, testing::ElementsAre(kAbortWaitMs));
    EXPECT_THAT(r.state.log_list.snapshot(),
                testing::Contains("EndPt->WaitForXfer - EndPt->Abort()"));
    // Every read was cancelled; all go out again.
    for (int begun : r.ep.begun) EXPECT_EQ(begun, 2);
}

TEST(UsbTransferLoop, AnalysesOnlyWhileTheNextCompletionIsMoreThan50UsAway) {
    Rig r(4);
    r.loop->pass();  // no transfer measured yet: no analysis
    EXPECT_EQ(r.state.values.analysed_bytes.load(), 0u);
    // Nothing to analyse: the loop waits on the transfer instead of spinning.
    EXPECT_THAT(r.ep.waits, testing::ElementsAre(kIdleWaitMs));
    r.ep.next_data = packets(10);
    r.clock.advance_us(1000);
    r.ep.complete(0, 2048);
    r.loop->pass();  // completion at t; next expected at t + 1000 us
    EXPECT_EQ(r.state.values.analysed_bytes.load(), 188u);
    r.clock.advance_us(949);
    r.loop->pass();
    EXPECT_EQ(r.state.values.analysed_bytes.load(), 376u);
    EXPECT_EQ(r.ep.waits.size(), 1u);  // packets were waiting: no wait
    r.clock.advance_us(1);             // 50 us left: only polling, waiting for the completion
    r.loop->pass();
    EXPECT_EQ(r.state.values.analysed_bytes.load(), 376u);
    EXPECT_THAT(r.ep.waits, testing::ElementsAre(kIdleWaitMs, kIdleWaitMs));
}

TEST(UsbTransferLoop, PausedRunRestartsWithAResetStore) {
    Rig r(4);
    r.loop->pass();
    r.ep.next_data = packets(10);
    r.clock.advance_us(1000);
    r.ep.complete(0, 2048);
    r.loop->pass();
    r.loop->pass();
    ASSERT_EQ(r.state.store.write_pos, 2048);
    ASSERT_GT(r.loop->cursor().read_pos, 0);
    r.state.values.acquisition_running = false;
    r.loop->pass();
    r.state.values.acquisition_running = true;
    r.loop->pass();
    EXPECT_EQ(r.ep.sync_reads, 2);  // an empty receiver: one flush read each time
    EXPECT_EQ(r.state.store.write_pos, 0);
    EXPECT_EQ(r.loop->cursor().read_pos, 0);
    // The reads the paused run left out were cancelled before the flush, so
    // the flush reads what the device holds now; then all go out again.
    EXPECT_EQ(r.ep.aborts, 1);
    EXPECT_EQ(r.ep.begun[0], 3);
    for (int slot = 1; slot < kTransfersInFlight; ++slot) EXPECT_EQ(r.ep.begun[size_t(slot)], 2);
}

// A receiver delivering an endless stream of packets at a steady rate into
// whatever size the loop asks for.
struct SteadyStream {
    explicit SteadyStream(double rate) : bps(rate) {
        // The flush finds a fast stream still coming, a slow one soon gone.
        r.ep.held = rate > 20e6 ? int64_t(1) << 40 : 0;
        r.loop->pass();
    }
    Rig r{0, size_t{64} << 20};
    double bps;
    int slot = 0;
    uint8_t cc = 0;
    std::vector<uint8_t> pending;
    int64_t last_size = 0;

    void transfer() {
        const size_t n = r.ep.length[size_t(slot)];
        while (pending.size() < n)
            append(pending, make_packet({.pid = 0x100, .cc = uint8_t(cc++ & 0x0F)}));
        r.ep.next_data.assign(pending.begin(), pending.begin() + long(n));
        pending.erase(pending.begin(), pending.begin() + long(n));
        r.clock.advance_us(std::llround(double(n) * 8e6 / bps));
        r.ep.complete(slot, long(n));
        slot = (slot + 1) % kTransfersInFlight;
        last_size = int64_t(n);
        r.loop->pass();
    }
};

TEST(UsbTransferLoop, AutomaticSizeFollowsTheRateAndTimingStaysExact) {
    for (const double bps : {148e3, 4.5e6, 300e6}) {
        SteadyStream st(bps);
        // Until every transfer in flight went out again at the same size.
        for (int same = 0, i = 0; (same < 2 * kTransfersInFlight || i < 20) && i < 400; ++i) {
            const int64_t before = st.last_size;
            st.transfer();
            same = st.last_size == before ? same + 1 : 0;
        }
        const int64_t size = st.last_size;
        const double fill_ms = double(size) * 8e3 / bps;
        EXPECT_GE(fill_ms, 20) << bps;
        EXPECT_LE(fill_ms, 100) << bps;
        // The figures of each transfer use its own size.
        EXPECT_NEAR(st.r.state.values.usb_rate.load(), bps, bps * 1e-4) << bps;
        EXPECT_NEAR(st.r.state.values.udp_interval_us.load(),
                    1316 * 8e6 / bps * (bps > 40e6 ? 1 - 0.0025 : 1 - 0.001),
                    1316 * 8e6 / bps * 1e-4)
            << bps;
        // A byte in the middle of the last transfer arrived half its fill before its end.
        TransferTimeline t = st.r.loop->timeline();
        const TsStore& store = st.r.state.store;
        const auto at = t.arrival_us(store.store_generation, store.write_pos - int32_t(size / 2));
        ASSERT_TRUE(at) << bps;
        EXPECT_NEAR(double(*at), double(st.r.clock.micros()) - fill_ms * 500, 2) << bps;
    }
}

// Transfers of 128 packets, each filling over 128 ms: packet k of a transfer
// arrived k + 1 ms after the previous completion.
struct TimedRig {
    static constexpr int kPackets = 128;
    static constexpr int64_t kSpanUs = 128'000;
    Rig r{47};  // 47 x 512 bytes = 128 packets
    uint8_t cc[8192] = {};
    int slot = 0;
    uint64_t delivered = 0;

    TimedRig() { r.loop->pass(); }  // restart: nothing flushed
    // One transfer with SDT actual section starts at the given packets and
    // filler elsewhere; PID 17 is announced by a first packet beforehand.
    void transfer(const std::vector<int>& sdt_at) {
        std::vector<uint8_t> data;
        for (int k = 0; k < kPackets; ++k) {
            const bool sdt = std::find(sdt_at.begin(), sdt_at.end(), k) != sdt_at.end();
            const uint16_t pid = sdt || (delivered == 0 && k == 0) ? 17 : 0x100;
            test::PacketSpec spec{.pid = pid, .cc = uint8_t(cc[pid]++ & 0x0F), .pusi = sdt};
            spec.payload =
                sdt ? std::vector<uint8_t>{0x00, 0x42, 0xB0, 0x05} : std::vector<uint8_t>{0x11};
            append(data, make_packet(spec));
        }
        ASSERT_EQ(data.size(), size_t(r.loop->transfer_size()));
        r.ep.next_data = data;
        r.clock.advance_us(kSpanUs);
        r.ep.complete(slot, long(data.size()));
        slot = (slot + 1) % kTransfersInFlight;
        r.loop->pass();
        delivered += data.size();
    }
    // Analyses everything delivered without time passing.
    void drain() {
        for (int i = 0; i < 100'000 && r.state.values.analysed_bytes.load() < delivered; ++i)
            r.loop->pass();
        ASSERT_EQ(r.state.values.analysed_bytes.load(), delivered);
    }
    int32_t sdt_errors() const { return r.state.etr_counters.get(Etr::SdtActualError); }
};

TEST(UsbTransferLoop, SectionIntervalsUseEachPacketsArrivalWithinItsTransfer) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> transfers;  // SDT section starts per transfer
        bool analysed_late;                       // all transfers in before the analysis runs
        int32_t errors;
    };
    std::vector<std::vector<int>> late(16);
    late[0] = {10};
    late[15] = {120};  // 15 x 128 + 110 = 2030 ms later
    const Case cases[] = {
        {"40 ms apart in one transfer", {{20, 60}}, false, 0},
        {"5 ms apart in one transfer", {{20, 25}}, false, 1},
        {"40 ms apart, analysed after later transfers", {{20, 60}, {}, {}}, true, 0},
        {"5 ms apart, analysed after later transfers", {{20, 25}, {}, {}}, true, 1},
        {"48 ms apart across two transfers", {{100}, {20}}, false, 0},
        {"2030 ms apart: late, no burst taken off", late, false, 1},
    };
    for (const Case& c : cases) {
        TimedRig t;
        for (const auto& sdt : c.transfers) {
            t.transfer(sdt);
            if (!c.analysed_late) t.drain();
        }
        t.drain();
        EXPECT_EQ(t.sdt_errors(), c.errors) << c.name;
    }
}

TEST(UsbTransferLoop, ALateReaderMeasuresNoRateFromItsBacklog) {
    SteadyStream st(4.5e6);
    for (int i = 0; i < 20; ++i) st.transfer();
    const int64_t size = st.last_size;
    const double max = st.r.state.values.usb_rate_max.load();
    ASSERT_GT(max, 0);
    // The reader comes back to two transfers done and sees them 1 us apart.
    Rig& r = st.r;
    r.clock.advance_us(500'000);
    r.ep.complete(st.slot, long(size));
    r.ep.complete((st.slot + 1) % kTransfersInFlight, long(size));
    r.loop->pass();
    r.clock.advance_us(1);
    r.loop->pass();
    EXPECT_EQ(r.loop->transfer_size(), size);
    EXPECT_EQ(r.state.values.usb_rate_max.load(), max);
}

}  // namespace
}  // namespace zentrio
