// Arbitrary bytes through the store, the reader's analysis pass and the
// table decoder together: the cursors' resynchronisation, the packet parse,
// every per-packet check, and the PCR/PMT classification the decoder feeds
// back into the analysis.
#include <cstddef>
#include <cstdint>

#include "analysis/store/analyse_packet.h"
#include "analysis/tables/decode_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    zentrio::ManualClock clock;
    zentrio::AnalysisState s(clock, 1 << 20);
    // The first byte marks some PIDs as PCR / PMT PIDs so those paths run too.
    {
        std::unique_lock lock(s.store_lock);
        for (uint16_t pid : {uint16_t(0x100), uint16_t(data[0] | 0x20)}) {
            s.pid_list.insert(pid)->kind = zentrio::kKindPcr;
        }
        if (data[1] & 1) s.pmt_pid_list.add(0x100);
    }
    s.pcr_chart.select(0x100);
    data += 2;
    size -= 2;
    zentrio::TablesContext tables(s);
    zentrio::StoreCursor c;
    zentrio::StoreCursor d;
    size_t off = 0;
    while (off < size) {
        const size_t chunk = std::min<size_t>(size - off, 1 + (data[off] % 4) * 188);
        zentrio::store_append(s.store, data + off, int32_t(chunk));
        zentrio::store_commit(s.store, s.log_list);
        off += chunk;
        for (int guard = 0; guard < 100000; ++guard) {
            const int64_t before = c.progress.load();
            const auto r = zentrio::take_packet(s.store, c, 188, &s.log_list);
            if (r.taken) {
                zentrio::analyse_packet(s, c);
                clock.advance_ms(c.packet[3] & 0x3F);
                continue;
            }
            c.publish();
            if (c.progress.load() == before) break;
        }
        // The decoder's own cursor over the same bytes, as its thread would.
        for (int guard = 0; guard < 100000; ++guard) {
            const int64_t before = d.progress.load();
            const auto r = zentrio::take_packet(s.store, d, 188, &s.log_list);
            if (r.taken) {
                uint16_t pid = 0;
                zentrio::decode_packet(tables, d.packet, 188, pid);
                d.advance();
                continue;
            }
            d.publish();
            if (d.progress.load() == before) break;
        }
    }
    return 0;
}
