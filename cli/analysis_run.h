#pragma once
// One headless analysis of a file or stdin: feeds the store in transfer-
// sized blocks as the receiver would and runs the store's consumers. The
// feeder waits for the slowest consumer, so nothing is lost and results
// do not depend on thread timing.
#include <memory>
#include <string>

#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"
#include "core/main_thread_caller.h"
#include "core/stream_clock.h"

namespace zentrio::cli {

struct RunOptions {
    std::string source;
    size_t transfer_bytes = 512 * 2048;
    double nominal_bps = 0;  // 0: estimated from the first PCRs of the input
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

private:
    void drain_analysis();

    RunOptions options_;
    ManualClock start_clock_;
    std::unique_ptr<AnalysisState> state_;
    std::unique_ptr<StreamClock> stream_clock_;
    HeadlessMainThreadCaller main_caller_;
    StoreCursor analysis_cursor_;
    uint64_t bytes_read_ = 0;
    uint64_t bytes_skipped_ = 0;
};

// Rate in bit/s from the first two PCRs of one PID in a block; 0 when none.
double estimate_pcr_rate(const uint8_t* data, size_t size);

}  // namespace zentrio::cli
