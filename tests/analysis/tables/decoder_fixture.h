#pragma once
// A table decoder on a small analysis state, fed packet by packet.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/tables/decode_packet.h"
#include "analysis/tables/tables_context.h"
#include "core/clock.h"
#include "tests/support/section_builder.h"

namespace zentrio::test {

class DecoderTest : public ::testing::Test {
  protected:
    DecoderTest() { tables_init(ctx); }

    int feed(const Packet& p) {
        uint16_t pid = 0;
        return decode_packet(ctx, p.data(), p.size(), pid);
    }
    void feed(const std::vector<Packet>& packets) {
        for (const auto& p : packets) feed(p);
    }
    // A section (or several back to back) on a PID, from a section start.
    void feed_section(uint16_t pid, const Bytes& bytes) {
        feed(packetize(pid, bytes, cc_[pid & 0x1FFF]));
    }

    int64_t count(Etr e) const { return state.etr_counters.get(e); }
    std::vector<uint16_t> pmt_pids() const { return state.pmt_pid_list.pids(); }
    const pid_record* record(uint16_t pid) const { return state.pid_list.find(pid); }

    ManualClock clock;
    AnalysisState state{clock, 1 << 16};
    TablesContext ctx{state};

  private:
    uint8_t cc_[8192] = {};
};

}  // namespace zentrio::test
