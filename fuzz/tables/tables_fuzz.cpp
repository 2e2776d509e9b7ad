// decode_packet fed arbitrary packet sequences. The first input byte picks
// a preset: bit 0 primes the decoder with a PAT (two PMT PIDs and a network
// PID) and marks a private PID, so that bytes whose CRC cannot match still
// reach the PMT, NIT-on-network-PID and private paths through their
// assemblers; the rest is cut into 188-byte packets with the sync byte set.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/tables/decode_packet.h"
#include "core/crc32.h"

namespace {

using zentrio::AnalysisState;
using zentrio::TablesContext;

std::vector<uint8_t> pat_packet() {
    std::vector<uint8_t> p(188, 0xFF);
    const uint8_t head[] = {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x15, 0x00,
                            0x01, 0xC1, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x20, 0x00,
                            0x01, 0xE1, 0x00, 0x00, 0x02, 0xE1, 0x01};
    std::memcpy(p.data(), head, sizeof head);
    const uint32_t crc = zentrio::crc32_mpeg2(p.data() + 5, 20);
    for (int i = 0; i < 4; ++i) p[size_t(25 + i)] = uint8_t(crc >> (24 - 8 * i));
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static zentrio::ManualClock clock;
    static AnalysisState state(clock, 1 << 16);
    {
        std::unique_lock lock(state.store_lock);
        state.pid_list.clear();
        state.program_list.clear();
        state.pmt_pid_list.clear();
    }
    TablesContext ctx(state);
    zentrio::tables_init(ctx);
    state.values.play_tick = 0;
    clock.set_ms(5000);

    const uint8_t preset = data[0];
    uint16_t pid = 0;
    if (preset & 1) {
        const auto pat = pat_packet();
        zentrio::decode_packet(ctx, pat.data(), pat.size(), pid);
        ctx.private_pid_list.add(0x200);
    }
    ctx.tree_view_mode = preset >> 6;

    uint8_t packet[188];
    for (size_t at = 1; at + 188 <= size; at += 188) {
        std::memcpy(packet, data + at, 188);
        packet[0] = 0x47;
        zentrio::decode_packet(ctx, packet, sizeof packet, pid);
        clock.advance_ms(1);
    }
    // What the views would read.
    if (auto programs = ctx.programs.load())
        for (const auto& p : programs->programs)
            if (p.pmt) zentrio::note_pmt_pids(ctx, *p.pmt);
    return 0;
}
