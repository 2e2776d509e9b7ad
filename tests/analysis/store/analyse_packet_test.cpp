#include "analysis/store/analyse_packet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/packet_builder.h"

using namespace zentrio;
using test::make_packet;
using test::PacketSpec;

namespace {

struct Analyser {
    ManualClock clock{5'000'000};
    AnalysisState state{clock, 1 << 20};
    StoreCursor cursor;

    void feed(const PacketSpec& spec) {
        const auto p = make_packet(spec);
        store_append(state.store, p.data(), 188);
        store_commit(state.store, state.log_list);
        ASSERT_TRUE(take_packet(state.store, cursor).taken);
        analyse_packet(state, cursor);
    }
    const pid_record* rec(uint16_t pid) { return state.pid_list.find(pid); }
    int64_t cc_errors() { return state.etr_counters.get(Etr::ContinuityCountError); }
};

}  // namespace

TEST(AnalysePacket, TransportErrorCountsOnlyTheIndicator) {
    Analyser a;
    a.feed({.pid = 0x100, .cc = 0});
    a.clock.advance_ms(10);
    a.feed({.pid = 0x100, .cc = 7, .tei = true});
    EXPECT_EQ(a.state.etr_counters.get(Etr::TransportError), 1);
    EXPECT_EQ(a.rec(0x100)->packets, 1);
    EXPECT_EQ(a.rec(0x100)->last_tick, 5000u);
    EXPECT_EQ(a.cc_errors(), 0);
    EXPECT_EQ(a.state.values.analysed_bytes, 376u);
    EXPECT_EQ(a.cursor.read_pos, 376);
    EXPECT_EQ(a.state.log_list.snapshot(), std::vector<std::string>{"256;TEI;188"});
}

TEST(AnalysePacket, FirstPacketCreatesTheRecordAndOrderIsKept) {
    Analyser a;
    a.feed({.pid = 17, .cc = 3});
    a.feed({.pid = 0x200, .cc = 1});
    a.feed({.pid = 0, .cc = 0});
    ASSERT_EQ(a.state.pid_list.size(), 3u);
    EXPECT_EQ(a.state.pid_list.at(0).pid, 17);
    EXPECT_EQ(a.state.pid_list.at(1).pid, 0x200);
    EXPECT_EQ(a.rec(17)->kind, kKindPsi);
    EXPECT_EQ(a.rec(0x200)->kind, 0);
    EXPECT_EQ(a.rec(17)->last_cc, 3);
    EXPECT_EQ(a.rec(17)->packets, 1);
    EXPECT_EQ(a.rec(17)->first_tick, 5000u);
}

TEST(AnalysePacket, RecordMadeByTheDecoderOnlyStartsOnItsFirstPacket) {
    Analyser a;
    {
        std::unique_lock lock(a.state.store_lock);
        a.state.pid_list.insert(0x300)->kind = kKindPcr;
    }
    a.feed({.pid = 0x300, .cc = 9});  // no continuity check yet
    EXPECT_EQ(a.rec(0x300)->packets, 1);
    EXPECT_EQ(a.rec(0x300)->first_tick, 5000u);
    EXPECT_EQ(a.rec(0x300)->last_cc, 255);
    a.feed({.pid = 0x300, .cc = 2});  // last_cc 255: still no check
    EXPECT_EQ(a.cc_errors(), 0);
    a.feed({.pid = 0x300, .cc = 4});
    EXPECT_EQ(a.cc_errors(), 1);
}

TEST(AnalysePacket, ContinuityCases) {
    // Counters after a first packet with counter 5; the standard allows a
    // packet with payload to be sent twice, never three times.
    struct Case {
        const char* name;
        std::vector<PacketSpec> next;
        int errors;
        int duplicates;
    } cases[] = {
        {"next counter with payload", {{.cc = 6, .afc = 1}}, 0, 0},
        {"same counter without payload", {{.cc = 5, .afc = 2}}, 0, 0},
        {"same counter with payload: a duplicate", {{.cc = 5, .afc = 1}}, 0, 1},
        {"duplicate, then the next counter", {{.cc = 5}, {.cc = 6}}, 0, 1},
        {"a third copy", {{.cc = 5}, {.cc = 5}}, 1, 1},
        {"two duplicates in turn", {{.cc = 5}, {.cc = 6}, {.cc = 6}}, 0, 2},
        {"skip with payload", {{.cc = 8, .afc = 3}}, 1, 0},
        {"skip flagged as discontinuity", {{.cc = 8, .afc = 3, .discontinuity = true}}, 0, 0},
        {"next counter without payload", {{.cc = 6, .afc = 2}}, 1, 0},
    };
    for (const auto& c : cases) {
        Analyser a;
        a.feed({.pid = 0x100, .cc = 5});
        for (PacketSpec next : c.next) {
            next.pid = 0x100;
            a.feed(next);
        }
        EXPECT_EQ(a.cc_errors(), c.errors) << c.name;
        EXPECT_EQ(a.rec(0x100)->cc_errors, c.errors) << c.name;
        EXPECT_EQ(a.rec(0x100)->duplicates, c.duplicates) << c.name;
    }
    Analyser a;
    a.feed({.pid = 0x100, .cc = 15});
    a.feed({.pid = 0x100, .cc = 0});
    a.feed({.pid = 0x100, .cc = 2, .afc = 3});
    EXPECT_EQ(a.cc_errors(), 1);
    EXPECT_EQ(a.state.log_list.snapshot().back(), "256;CC;1;2;3;376");
    a.feed({.pid = 0x100, .cc = 2});
    EXPECT_EQ(a.state.log_list.snapshot().back(), "256;DUP;2;564");
}

TEST(AnalysePacket, NullPacketsHaveARateAndNoContinuityCheck) {
    Analyser a;
    for (int i = 0; i < 11; ++i) {
        a.feed({.pid = 8191, .cc = 0});
        a.clock.advance_ms(10);
    }
    // At the 11th packet the count already includes it while the ticks stop at the 10th.
    EXPECT_EQ(a.cc_errors(), 0);
    EXPECT_DOUBLE_EQ(a.state.values.null_rate, 11 * 1'504'000.0 / 90);
    EXPECT_DOUBLE_EQ(pid_rate(*a.rec(8191)), 11 * 1'504'000.0 / 100);
}

TEST(AnalysePacket, RatesOutlastTheWrapOfTheMillisecondTick) {
    // A PID seen over 60 days: its 32-bit ticks wrapped more than once.
    Analyser a;
    constexpr int64_t kDayMs = 86'400'000;
    for (int day = 0; day <= 60; day += 10) {
        a.feed({.pid = 0x100, .cc = uint8_t(day / 10)});
        a.feed({.pid = 8191});
        a.clock.advance_ms(10 * kDayMs);
    }
    EXPECT_EQ(a.rec(0x100)->span_ms, uint64_t(60 * kDayMs));
    EXPECT_EQ(a.cc_errors(), 0);
    EXPECT_DOUBLE_EQ(pid_rate(*a.rec(0x100)), 7 * 1'504'000.0 / double(60 * kDayMs));
    EXPECT_DOUBLE_EQ(a.state.values.null_rate, 7 * 1'504'000.0 / double(50 * kDayMs));
}

TEST(AnalysePacket, ClearForgetsRecordsAndBytes) {
    Analyser a;
    a.feed({.pid = 0x100});
    a.state.values.null_rate = 760'000;
    a.state.values.pcr_ts_rate = 7'800'000;
    a.state.values.usb_rate = 7'160'000;
    a.state.values.usb_rate_max = 7'200'000;
    clear_analysis_state(a.state);
    EXPECT_TRUE(a.state.pid_list.empty());
    EXPECT_EQ(a.rec(0x100), nullptr);
    EXPECT_EQ(a.state.values.analysed_bytes, 0u);
    // Rates of the records (or channel) before must not meet the new ones: a
    // null rate left over made the chart's net rate differ from the PIDs view.
    EXPECT_EQ(a.state.values.null_rate, 0.0);
    EXPECT_EQ(a.state.values.pcr_ts_rate, 0);
    EXPECT_EQ(a.state.values.usb_rate, 0.0);
    EXPECT_EQ(a.state.values.usb_rate_max, 7'200'000.0);  // since the program started
}

TEST(AnalysePacket, APidTheDecoderEntersMeanwhileKeepsItsPacket) {
    // The decoder may enter a PID (named by a PMT) while the analysis pass
    // is between its shared look-up and its exclusive insertion. Here it
    // enters the PID of the packet the pass is taking, so that this window
    // is hit; every packet must still be counted exactly once.
    constexpr uint16_t kFirst = 32;
    constexpr uint16_t kCount = 4000;
    for (int round = 0; round < 60; ++round) {
        Analyser a;
        for (uint16_t pid = kFirst; pid < kFirst + kCount; ++pid) {
            const auto p = make_packet({.pid = pid});
            store_append(a.state.store, p.data(), 188);
        }
        store_commit(a.state.store, a.state.log_list);
        std::atomic<bool> go{false};
        std::thread decoder([&] {
            while (!go.load()) {
            }
            for (;;) {
                const auto at = a.cursor.progress.load() / 188;
                if (at >= kCount) break;
                const auto pid = uint16_t(kFirst + at);
                std::unique_lock lock(a.state.store_lock);
                if (!a.state.pid_list.find(pid)) a.state.pid_list.insert(pid)->kind = kKindPcr;
            }
        });
        go = true;
        while (take_packet(a.state.store, a.cursor).taken) analyse_packet(a.state, a.cursor);
        decoder.join();
        ASSERT_EQ(a.state.pid_list.size(), kCount);
        for (uint16_t pid = kFirst; pid < kFirst + kCount; ++pid)
            ASSERT_EQ(a.rec(pid)->packets, 1) << "PID " << pid << " in round " << round;
    }
}
