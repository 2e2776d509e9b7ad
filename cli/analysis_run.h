#pragma once
// One headless analysis of a file or stdin: feeds the store in transfer-
// sized blocks as the receiver would and runs the store's consumers: the
// analysis pass on this (the main) thread between blocks, the decoding
// thread beside it, whose calls into the main thread this loop serves. The
// feeder waits for the slowest consumer, so nothing is lost and results
// do not depend on thread timing. At the end of the input the decoder is
// let take the last packets too (its ten-packet margin is for a store that
// is still being written).
#include <memory>
#include <string>

#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"
#include "analysis/tables/decode_thread.h"
#include "analysis/tables/tables_context.h"
#include "cli/table_watch.h"
#include "core/main_thread_caller.h"
#include "core/stream_clock.h"

namespace zentrio::cli {

struct RunOptions {
    std::string source;
    size_t transfer_bytes = 512 * 2048;
    double nominal_bps = 0;  // 0: estimated from the first PCRs of the input
    // Injected DVB text decoder for service names (fallback when empty).
    DvbTextDecoder decode_text;
};

class AnalysisRun {
  public:
    explicit AnalysisRun(RunOptions options);
    ~AnalysisRun();
    // False with a message when the input cannot be used.
    bool run(std::string* error);

    AnalysisState& state() { return *state_; }
    const RunOptions& options() const { return options_; }
    uint64_t bytes_read() const { return bytes_read_; }
    uint64_t bytes_skipped() const { return bytes_skipped_; }
    const StreamClock& clock() const { return *stream_clock_; }
    TablesContext& tables() { return *tables_; }
    const TableWatch& watch() const { return *watch_; }
    uint64_t decoder_failures() const { return decoder_failures_; }
    uint64_t decoder_resyncs() const { return decoder_resyncs_; }
    uint64_t decoded_packets() const { return decoded_packets_; }

  private:
    void drain_analysis();
    void wait_for_room(int32_t length);
    void finish_decoder();

    RunOptions options_;
    ManualClock start_clock_;
    std::unique_ptr<AnalysisState> state_;
    std::unique_ptr<StreamClock> stream_clock_;
    HeadlessMainThreadCaller main_caller_;
    StoreCursor analysis_cursor_;
    std::unique_ptr<TablesContext> tables_;
    std::unique_ptr<TableWatch> watch_;
    std::unique_ptr<TDecodeThread> decoder_;
    uint64_t decoder_failures_ = 0;
    uint64_t decoder_resyncs_ = 0;
    uint64_t decoded_packets_ = 0;
    uint64_t bytes_read_ = 0;
    uint64_t bytes_skipped_ = 0;
};

// Rate in bit/s from the first two PCRs of one PID in a block; 0 when none.
double estimate_pcr_rate(const uint8_t* data, size_t size);

}  // namespace zentrio::cli
