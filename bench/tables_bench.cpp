// Throughput of the table decoder: decode_packet over a real capture held in
// memory, the decoding thread's loop body (cursor step + decode) over the
// same capture in the store, and decode plus the Tables view's dissection
// after every packet as the window's notification does it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/store/store_cursor.h"
#include "analysis/tables/decode_packet.h"
#include "present/tree/tables_view.h"

namespace {

std::vector<uint8_t> load(const char* rel) {
    std::ifstream in(std::string(ZENTRIO_STREAMS_DIR) + "/" + rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodePacket(benchmark::State& st, const char* file) {
    const std::vector<uint8_t> data = load(file);
    // A file shorter than one 188-byte packet, including a missing one, skips the benchmark.
    if (data.size() < 188) {
        st.SkipWithError("capture missing");
        return;
    }
    zentrio::ManualClock clock;
    // The store gets 1 << 16 = 65536 bytes; the packets here are decoded from the in-memory
    // vector.
    zentrio::AnalysisState s(clock, 1 << 16);
    zentrio::TablesContext ctx(s);
    zentrio::tables_init(ctx);
    int64_t packets = 0;
    // Output argument of decode_packet; its value is not used here.
    uint16_t pid = 0;
    for (auto _ : st) {
        // Only whole packets are decoded. Example: 1000 bytes gives five packets (940 bytes), and
        // the trailing 60 are ignored.
        for (size_t at = 0; at + 188 <= data.size(); at += 188) {
            benchmark::DoNotOptimize(zentrio::decode_packet(ctx, data.data() + at, 188, pid));
            ++packets;
        }
    }
    st.SetItemsProcessed(packets);
    st.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
// The same benchmark runs over two captures, one named for a full multiplex and one for SI only.
BENCHMARK_CAPTURE(BM_DecodePacket, full_multiplex, "tsduck/test-108.ts")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePacket, si_only, "tsduck/test-184.ts")->Unit(benchmark::kMillisecond);

void BM_DecodeFromStore(benchmark::State& st) {
    const std::vector<uint8_t> data = load("tsduck/test-108.ts");
    if (data.size() < 188) {
        st.SkipWithError("capture missing");
        return;
    }
    zentrio::ManualClock clock;
    zentrio::AnalysisState s(clock, data.size() + 4096);
    zentrio::TablesContext ctx(s);
    zentrio::tables_init(ctx);
    // Filled and committed once before timing; each pass reads it again from the start.
    zentrio::store_append(s.store, data.data(), int32_t(data.size()));
    zentrio::store_commit(s.store, s.log_list);
    int64_t packets = 0;
    uint16_t pid = 0;
    for (auto _ : st) {
        zentrio::StoreCursor c;
        c.place(0, 0);
        while (zentrio::take_packet(s.store, c, 10 * 188).taken) {
            benchmark::DoNotOptimize(zentrio::decode_packet(ctx, c.packet, 188, pid));
            c.advance();
            ++packets;
        }
    }
    st.SetItemsProcessed(packets);
    st.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFromStore)->Unit(benchmark::kMillisecond);

void BM_DecodeAndTree(benchmark::State& st, const char* file) {
    const std::vector<uint8_t> data = load(file);
    if (data.size() < 188) {
        st.SkipWithError("capture missing");
        return;
    }
    int64_t packets = 0;
    uint16_t pid = 0;
    for (auto _ : st) {
        // A fresh decoder and view each pass: every table is new and dissected.
        zentrio::ManualClock clock;
        zentrio::AnalysisState s(clock, 1 << 16);
        zentrio::TablesContext ctx(s);
        zentrio::tables_init(ctx);
        zentrio::EpgStore epg;
        zentrio::TablesView view(ctx, epg);
        for (size_t at = 0; at + 188 <= data.size(); at += 188) {
            // Only packets that decode with kDecodeOk are passed to the view, with the PID that
            // decode_packet reported.
            if (zentrio::decode_packet(ctx, data.data() + at, 188, pid) == zentrio::kDecodeOk)
                view.HandleTablePid(pid);
            ++packets;
        }
        // Reading the tree's descendant count keeps the view's work from being optimised away.
        benchmark::DoNotOptimize(view.tree().top().descendant_count());
    }
    st.SetItemsProcessed(packets);
    st.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_DecodeAndTree, full_multiplex, "tsduck/test-108.ts")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndTree, si_only, "tsduck/test-184.ts")->Unit(benchmark::kMillisecond);

}  // namespace
