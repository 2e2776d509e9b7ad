#include "emulator/ts_playout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "analysis/etr/section_intervals.h"
#include "analysis/store/analyse_packet.h"
#include "analysis/store/analysis_state.h"
#include "analysis/tables/decode_packet.h"
#include "analysis/tables/tables_context.h"
#include "core/crc32.h"
#include "tests/support/packet_builder.h"
#include "tests/support/streams.h"

namespace zentrio::emulator {
namespace {

std::unique_ptr<TsPlayout> load(const std::string& rel) {
    std::string error;
    auto p = TsPlayout::load(test::stream_path(rel), 0, &error);
    EXPECT_TRUE(p) << error;
    return p;
}

int pid_of(const uint8_t* p) {
    return ((p[1] & 0x1F) << 8) | p[2];
}

// The capture has no continuity or PCR faults of its own; looped it must
// still have none.
TEST(TsPlayout, LoopedCaptureShowsNoContinuityOrPcrErrors) {
    ZENTRIO_NEEDS_CAPTURES();
    auto play = load("tsduck/test-108.ts");
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->rate_from_pcr());
    EXPECT_NEAR(play->rate_bps(), 22.4e6, 1.5e6);
    ManualClock clock;
    AnalysisState state(clock, 32 << 20);
    StoreCursor cursor;
    // Every PCR PID measured, as once the PMTs are known: the programs of this
    // multiplex run on clocks some ppm apart, and each must stay true across the loop.
    const auto capture = zentrio::test::read_file(zentrio::test::stream_path("tsduck/test-108.ts"));
    for (size_t i = 0; i + 188 <= capture.size(); i += 188) {
        const uint8_t* p = &capture[i];
        if ((p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10))
            state.pid_list.insert(uint16_t(((p[1] & 0x1F) << 8) | p[2]))->kind = kKindPcr;
    }
    const size_t total = play->packet_count() * 7 / 2;
    std::vector<uint8_t> block(188 * 512);
    size_t done = 0;
    while (done < total) {
        const size_t n = std::min<size_t>(512, total - done);
        for (size_t k = 0; k < n; ++k) play->next(&block[k * 188]);
        store_append(state.store, block.data(), int32_t(n * 188));
        store_commit(state.store, state.log_list);
        done += n;
        clock.advance_ms(10);
        while (take_packet(state.store, cursor).taken) analyse_packet(state, cursor);
    }
    EXPECT_EQ(state.values.analysed_bytes.load(), total * 188);
    EXPECT_EQ(state.etr_counters.get(Etr::ContinuityCountError), 0);
    EXPECT_EQ(state.etr_counters.get(Etr::TransportError), 0);
    EXPECT_EQ(state.etr_counters.get(Etr::PcrAccuracyError), 0);
    EXPECT_EQ(state.etr_counters.get(Etr::PcrDiscontinuityError), 0);
    for (const auto& r : state.pid_list) EXPECT_EQ(r->duplicates, 0) << r->pid;
}

// Whatever a capture's own PCRs do, the loop adds no jitter: each PCR PID's
// step across the loop point is what the bytes across it take at the PID's
// mean rate over the capture, to within the rounding of one 27 MHz tick.
TEST(TsPlayout, TheLoopPointAddsNoPcrJitter) {
    ZENTRIO_NEEDS_CAPTURES();
    for (const char* name :
         {"tsduck/test-108.ts", "tsduck/test-026.ts", "tsduck/test-025.ts", "tsduck/test-011.ts"}) {
        SCOPED_TRACE(name);
        auto play = load(name);
        ASSERT_TRUE(play);
        struct Track {
            int64_t first_pcr = -1, first_pos = 0, last_pcr = 0, last_pos = 0;
            int count = 0;
        };
        std::map<int, Track> pass0;
        const uint64_t n = play->packet_count();
        std::array<uint8_t, 188> p{};
        int checked = 0;
        for (uint64_t i = 0; i < 3 * n; ++i) {
            play->next(p.data());
            int64_t pcr = 0;
            if (!packet_pcr(p.data(), pcr)) continue;
            const int pid = pid_of(p.data());
            const auto pos = int64_t(i * 188);
            if (i < n) {
                Track& t = pass0[pid];
                if (t.count++ == 0) {
                    t.first_pcr = pcr;
                    t.first_pos = pos;
                }
                t.last_pcr = pcr;
                t.last_pos = pos;
                continue;
            }
            Track& t = pass0[pid];
            // The first PCR of a later pass, against the last of the pass before.
            const uint64_t pass = i / n;
            if (t.count < 2 || pos - int64_t(pass * n * 188) != t.first_pos) continue;
            const double mean = double(t.last_pos - t.first_pos) / double(t.last_pcr - t.first_pcr);
            const int64_t before = t.last_pos + int64_t((pass - 1) * n * 188);
            const int64_t before_pcr =
                t.last_pcr + std::llround(double(pass - 1) * double(t.last_pcr - t.first_pcr) *
                                          double(n * 188) / double(t.last_pos - t.first_pos));
            const double expected = double(pos - before) / mean;
            const int64_t step = pcr - before_pcr;
            EXPECT_NEAR(double(step), expected, 1.5) << "PID " << pid << " pass " << pass;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

TEST(TsPlayout, MipCrcFollowsTheNewContinuityCounter) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto capture = zentrio::test::read_file(zentrio::test::stream_path("tsduck/test-108.ts"));
    std::array<uint8_t, 188> mip{};
    for (size_t i = 0; i + 188 <= capture.size(); i += 188) {
        if ((((capture[i + 1] & 0x1F) << 8) | capture[i + 2]) == kMipPid) {
            std::copy_n(&capture[i], 188, mip.begin());
            break;
        }
    }
    ASSERT_EQ(mip[0], 0x47);
    const int crc_at = 5 + mip[5] - 3;
    auto crc_ok = [&] {
        const uint32_t stored = (uint32_t(mip[crc_at]) << 24) | (uint32_t(mip[crc_at + 1]) << 16) |
                                (uint32_t(mip[crc_at + 2]) << 8) | mip[crc_at + 3];
        return crc32_mpeg2(mip.data(), size_t(crc_at)) == stored;
    };
    ASSERT_TRUE(crc_ok());  // the header is inside the CRC
    mip[3] = uint8_t((mip[3] & 0xF0) | ((mip[3] + 5) & 0x0F));
    EXPECT_FALSE(crc_ok());
    refresh_mip_crc(mip.data());
    EXPECT_TRUE(crc_ok());
}

// The capture holds two MIPs a megaframe apart but not a whole number of
// megaframes: looped, the stamps must still step evenly, CRCs intact.
TEST(TsPlayout, MipTimeStampsStepEvenlyAcrossTheLoop) {
    ZENTRIO_NEEDS_CAPTURES();
    auto play = load("tsduck/test-108.ts");
    ASSERT_TRUE(play);
    const auto capture = zentrio::test::read_file(zentrio::test::stream_path("tsduck/test-108.ts"));
    std::vector<int64_t> original;
    for (size_t i = 0; i + 188 <= capture.size(); i += 188) {
        int64_t stamp = 0;
        if (mip_time_stamp(&capture[i], stamp)) original.push_back(stamp);
    }
    ASSERT_EQ(original.size(), 2u);
    EtrCounters counters;
    MipTiming timing;
    std::vector<int64_t> played;
    uint8_t p[188];
    for (uint64_t i = 0; i < 5 * play->packet_count(); ++i) {
        play->next(p);
        int64_t stamp = 0;
        if (!mip_time_stamp(p, stamp)) continue;
        played.push_back(stamp);
        timing.add(uint32_t(stamp), counters);
        const int crc_at = 5 + p[5] - 3;
        const uint32_t stored = (uint32_t(p[crc_at]) << 24) | (uint32_t(p[crc_at + 1]) << 16) |
                                (uint32_t(p[crc_at + 2]) << 8) | p[crc_at + 3];
        EXPECT_EQ(crc32_mpeg2(p, size_t(crc_at)), stored);
    }
    ASSERT_EQ(played.size(), 10u);
    EXPECT_EQ(played[0], original[0]);  // the first pass is the capture itself
    EXPECT_EQ(played[1], original[1]);
    EXPECT_EQ(counters.get(Etr::MipTimingError), 0);
}

TEST(TsPlayout, SectionsLeftOpenAtTheEndBecomeStuffing) {
    using test::make_packet;
    std::vector<uint8_t> capture;
    // A tail of a section begun before the capture, then a short section, a
    // long one the capture does not finish, and a PES PID left alone.
    test::append(capture, make_packet({.pid = 0x100, .cc = 0, .payload = {0x11, 0x22}}));
    test::append(capture, make_packet({.pid = 0x100,
                                       .cc = 1,
                                       .pusi = true,
                                       .payload = {2, 0x11, 0x22,                 // pointer, tail
                                                   0x42, 0xF0, 0x02, 0xAA, 0xBB,  // whole
                                                   0x42, 0xF1, 0x90, 0xCC}}));    // 400 bytes
    test::append(
        capture,
        make_packet({.pid = 0x200, .cc = 0, .pusi = true, .payload = {0, 0, 1, 0xE0, 0, 0}}));
    test::append(capture, make_packet({.pid = 0x100, .cc = 2, .payload = {0xDD}}));
    // A PID whose sections all finish.
    test::append(
        capture,
        make_packet({.pid = 0x11, .cc = 0, .pusi = true, .payload = {0, 0x42, 0xF0, 0x01, 0xEE}}));
    std::vector<uint8_t> ended = capture;
    end_open_sections(ended);
    std::vector<uint8_t> want = capture;
    const size_t open_at = 188 + 4 + 1 + 2 + 5;
    std::fill(want.begin() + long(open_at), want.begin() + 2 * 188, uint8_t(0xFF));
    EXPECT_EQ(ended, want);
}

// Looped, a capture that ends inside sections shows no CRC errors of the
// loop's making (this one has none of its own).
TEST(TsPlayout, LoopedSectionsKeepTheirCrc) {
    ZENTRIO_NEEDS_CAPTURES();
    auto play = load("tsduck/test-011.ts");
    ASSERT_TRUE(play);
    ManualClock clock;
    AnalysisState state(clock, 1 << 16);
    TablesContext ctx(state);
    tables_init(ctx);
    uint8_t p[188];
    int decoded = 0;
    for (uint64_t i = 0; i < 3 * play->packet_count(); ++i) {
        play->next(p);
        uint16_t pid = 0;
        decoded += decode_packet(ctx, p, sizeof p, pid) == kDecodeOk;
    }
    EXPECT_GT(decoded, 0);
    EXPECT_EQ(state.etr_counters.get(Etr::CrcError), 0);
}

// Every PCR lies on the line of the capture's rate, across the loop point too.
TEST(TsPlayout, PcrAndPtsContinueAcrossTheLoop) {
    ZENTRIO_NEEDS_CAPTURES();
    auto play = load("tsduck/test-026.ts");
    ASSERT_TRUE(play);
    const size_t n = play->packet_count();
    std::map<int, std::pair<int64_t, uint64_t>> last_pcr;  // pid -> (pcr, packet index)
    double worst_inside = 0, worst_at_loop = 0;
    std::map<int, int64_t> first_pts;
    uint8_t p[188];
    for (uint64_t i = 0; i < 2 * n + 50; ++i) {
        play->next(p);
        const int pid = pid_of(p);
        int64_t pcr = 0;
        if (packet_pcr(p, pcr)) {
            auto it = last_pcr.find(pid);
            if (it != last_pcr.end()) {
                const double expect =
                    double(i - it->second.second) * 188 * 8 * 27e6 / play->rate_bps();
                const double dev = std::abs(double(pcr - it->second.first) - expect);
                const bool across = it->second.second / n != i / n;
                (across ? worst_at_loop : worst_inside) =
                    std::max(across ? worst_at_loop : worst_inside, dev);
            }
            last_pcr[pid] = {pcr, i};
        }
        // First PTS of each pass on the PES PIDs: pass 1 = pass 0 + one loop.
        if ((p[1] & 0x40) && (p[3] & 0x10) && !(p[3] & 0x20) && p[4] == 0 && p[5] == 0 &&
            p[6] == 1 && (p[11] & 0x80)) {
            const uint8_t* b = p + 13;
            const int64_t pts = (int64_t((b[0] >> 1) & 7) << 30) | (int64_t(b[1]) << 22) |
                                (int64_t(b[2] >> 1) << 15) | (int64_t(b[3]) << 7) | (b[4] >> 1);
            const int key = pid * 2 + int(i / n);
            if (i / n < 2 && !first_pts.count(key)) first_pts[key] = pts;
        }
    }
    EXPECT_GT(last_pcr.size(), 0u);
    // At the loop point no worse than the capture's own PCR placement, plus 100 ns.
    EXPECT_LE(worst_at_loop, worst_inside + 2700);
    int checked = 0;
    for (const auto& [key, pts] : first_pts) {
        if (key % 2 == 1 && first_pts.count(key - 1)) {
            EXPECT_EQ(pts - first_pts[key - 1], play->loop_90k()) << key / 2;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(TsPlayout, JunkIsSkippedAndARateIsNeeded) {
    std::vector<uint8_t> bytes(77, 0x00);
    for (int i = 0; i < 20; ++i)
        test::append(bytes, test::make_packet({.pid = 0x200, .cc = uint8_t(i), .payload = {0xAA}}));
    std::string error;
    EXPECT_FALSE(TsPlayout::from_bytes(bytes, 0, &error));
    EXPECT_EQ(error, "no PCR to take the rate from and no Bitrate given");
    auto p = TsPlayout::from_bytes(bytes, 2e6, &error);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->packet_count(), 20u);
    EXPECT_DOUBLE_EQ(p->rate_bps(), 2e6);
    EXPECT_FALSE(TsPlayout::from_bytes(std::vector<uint8_t>(5000, 0x47 ^ 1), 2e6, &error));
    EXPECT_EQ(error, "no transport stream found");
}

TEST(TsPlayout, ASlowCaptureIsFilledWithNullPacketsUpToTheChannelRate) {
    ZENTRIO_NEEDS_CAPTURES();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 10; ++i)
        test::append(bytes, test::make_packet({.pid = 0x12, .cc = uint8_t(i), .payload = {0xAA}}));
    std::string error;
    auto p = TsPlayout::from_bytes(bytes, 1e6, &error, 4e6);
    ASSERT_TRUE(p) << error;
    EXPECT_DOUBLE_EQ(p->rate_bps(), 4e6);
    EXPECT_DOUBLE_EQ(p->capture_rate_bps(), 1e6);
    EXPECT_EQ(p->loop_90k(), std::llround(10 * 188 * 8 * 90000 / 1e6));  // the capture's own time
    // Every fourth packet is the capture's, from the first; its counters run on.
    uint8_t out[188];
    int expected_cc = 0;
    for (int i = 0; i < 100; ++i) {
        p->next(out);
        if (i % 4 == 0) {
            ASSERT_EQ(pid_of(out), 0x12) << i;
            EXPECT_EQ(out[3] & 0x0F, expected_cc++ & 0x0F);
        } else {
            ASSERT_EQ(pid_of(out), 0x1FFF) << i;
        }
    }
    // Skipping lands where emitting would have.
    auto a = TsPlayout::from_bytes(bytes, 1e6, &error, 4e6);
    auto b = TsPlayout::from_bytes(bytes, 1e6, &error, 4e6);
    a->skip(4 * 13 + 2);
    for (int i = 0; i < 4 * 13 + 2; ++i) b->next(out);
    EXPECT_EQ(a->emitted(), b->emitted());
    uint8_t from_a[188], from_b[188];
    for (int i = 0; i < 8; ++i) {
        a->next(from_a);
        b->next(from_b);
        EXPECT_EQ(std::vector<uint8_t>(from_a, from_a + 188),
                  std::vector<uint8_t>(from_b, from_b + 188))
            << i;
    }

    struct Refused {
        const char* name;
        double declared, channel;
        std::string error;
    };
    const Refused refused[] = {
        {"slower than the capture", 1e6, 5e5, "MuxRate is below the capture's rate"},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(TsPlayout::from_bytes(bytes, r.declared, &error, r.channel)) << r.name;
        EXPECT_EQ(error, r.error) << r.name;
    }
    const auto with_pcr =
        zentrio::test::read_file(zentrio::test::stream_path("tsduck/test-026.ts"));
    EXPECT_FALSE(TsPlayout::from_bytes(with_pcr, 0, &error, 50e6));
    EXPECT_EQ(error, "MuxRate is only for a capture without PCR");
}

TEST(TsPlayout, SkippingWholePassesKeepsCountersRunning) {
    ZENTRIO_NEEDS_CAPTURES();
    auto play = load("tsduck/test-026.ts");
    ASSERT_TRUE(play);
    play->skip(play->packet_count() * 3 + 10);
    EXPECT_EQ(play->emitted(), play->packet_count() * 3 + 10);
}

}  // namespace
}  // namespace zentrio::emulator
