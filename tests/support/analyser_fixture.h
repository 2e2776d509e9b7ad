#pragma once
// Runs single packets through the reader's analysis on a manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/store/analyse_packet.h"
#include "tests/support/packet_builder.h"

namespace zentrio::test {

struct AnalyserFixture {
    ManualClock clock{5'000'000};
    AnalysisState state{clock, 8 << 20};
    StoreCursor cursor;
    uint8_t cc[8192] = {};

    void feed(const Packet& p) {
        store_append(state.store, p.data(), 188);
        store_commit(state.store, state.log_list);
        ASSERT_TRUE(take_packet(state.store, cursor).taken);
        analyse_packet(state, cursor);
    }
    void feed(PacketSpec spec) {
        if (spec.afc & 1) spec.cc = cc[spec.pid]++ & 0x0F;
        feed(make_packet(spec));
    }
    // A section start on a PSI PID: pointer_field 0, then table_id.
    void section(uint16_t pid, uint8_t table_id) {
        feed(PacketSpec{.pid = pid, .pusi = true, .payload = {0x00, table_id, 0xB0, 0x05}});
    }
    void continuation(uint16_t pid) { feed(PacketSpec{.pid = pid, .payload = {0x11}}); }
    // A PES start; flags 0x80 PTS, 0xC0 PTS+DTS, 0x40 DTS only.
    void pes(uint16_t pid, uint8_t flags = 0x80, uint8_t stream_id = 0xE0) {
        feed(PacketSpec{.pid = pid,
                        .pusi = true,
                        .payload = {0, 0, 1, stream_id, 0, 0, 0x80, flags, 10, 0x21, 0, 1, 0, 1}});
    }
    void pcr(uint16_t pid, int64_t value, bool discontinuity = false) {
        feed(PacketSpec{.pid = pid, .afc = 2, .discontinuity = discontinuity, .pcr = value});
    }
    // A PCR PID announced by the PMT, whose first packet has arrived (the
    // first packet of a record only starts it).
    void start_pcr_pid(uint16_t pid) {
        {
            std::unique_lock lock(state.store_lock);
            state.pid_list.insert(pid)->kind |= kKindPcr;
        }
        feed(PacketSpec{.pid = pid, .afc = 2});
    }
    int64_t count(Etr e) const { return state.etr_counters.get(e); }
    std::vector<std::string> log() const { return state.log_list.snapshot(); }
};

}  // namespace zentrio::test
