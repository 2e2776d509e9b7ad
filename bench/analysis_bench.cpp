// Throughput of the reader's analysis pass: take_packet + analyse_packet over
// a real capture already in the store.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/store/analyse_packet.h"

namespace {

std::vector<uint8_t> load(const char* rel) {
    // A missing or unreadable file gives an empty vector, because the stream yields no characters.
    std::ifstream in(std::string(ZENTRIO_STREAMS_DIR) + "/" + rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_AnalysisPass(benchmark::State& st) {
    const std::vector<uint8_t> data = load("tsduck/test-108.ts");
    if (data.empty()) {
        st.SkipWithError("capture missing");
        return;
    }
    zentrio::ManualClock clock;
    // The store gets the whole capture plus 4096 bytes of room.
    zentrio::AnalysisState s(clock, data.size() + 4096);
    // The capture is appended and committed once, outside the timed loop. Each pass then re-reads
    // it from position 0 through a new cursor.
    zentrio::store_append(s.store, data.data(), int32_t(data.size()));
    zentrio::store_commit(s.store, s.log_list);
    int64_t packets = 0;
    for (auto _ : st) {
        zentrio::StoreCursor c;
        c.place(0, 0);
        // The pass ends at the first take_packet that takes nothing.
        while (zentrio::take_packet(s.store, c).taken) {
            zentrio::analyse_packet(s, c);
            ++packets;
        }
        // Each pass advances the manual clock by 1 ms.
        clock.advance_ms(1);
    }
    // packets totals every pass, so the counter reports packets per second across the whole run.
    st.SetItemsProcessed(packets);
    st.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalysisPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
