#pragma once
// One headless analysis of a file or stdin: feeds the store in transfer-
// sized blocks as the receiver would and runs the store's consumers on
// this (the main) thread between blocks: first the table decoder, as far
// as its ten-packet margin allows, then the analysis pass, so results are
// fixed by the blocks, never by thread timing. The sender of the outputs
// runs beside it; the feeder waits for it, so nothing is lost. At the end
// of the input the decoder takes the last packets too (its margin is for
// a store that is still being written). A live run keeps the decoding
// thread beside the reader.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"
#include "analysis/tables/decode_thread.h"
#include "analysis/tables/table_decoder.h"
#include "analysis/tables/tables_context.h"
#include "cli/stream_outputs.h"
#include "cli/table_watch.h"
#include "cli/ts_input.h"
#include "core/main_thread_caller.h"
#include "core/stream_clock.h"
#include "emulator/receiver_session.h"
#include "frontend/rf/rf_display.h"

namespace zentrio::cli {

struct RunOptions {
    std::string source;
    size_t transfer_bytes = 512 * 2048;
    // A live run sizes its transfers by the stream's rate unless the user
    // named a size.
    bool transfer_given = false;
    double nominal_bps = 0;  // 0: estimated from the first PCRs of the input
    // Injected DVB text decoder for service names (fallback when empty).
    DvbTextDecoder decode_text;
    // Paces the input at its own rate instead of full speed.
    bool realtime = false;
    // PID whose PCR accuracy samples are collected (-1: none).
    int pcr_samples_pid = -1;
    // "emulator:PLAN#CHANNEL": a live run on the emulated receiver instead
    // of the input file, for `duration_s` seconds.
    std::string receiver;
    double duration_s = 10;
    // The stream forwarded and/or recorded as it is analysed.
    OutputOptions outputs;
    // Called on the main thread after each transfer (a file) or each
    // serving round (a live run): the report's charts follow the run.
    std::function<void()> on_transfer;
    // A live run reads the spectrum too (the window reads it only while
    // its "FFT" view is shown); the report draws it.
    bool read_spectrum = false;
};

class AnalysisRun {
  public:
    explicit AnalysisRun(RunOptions options);
    ~AnalysisRun();
    // False with a message when the input cannot be used.
    bool run(std::string* error);
    // The same on bytes from `source` (options().source names it in messages).
    bool run(std::unique_ptr<ByteSource> source, std::string* error);
    // The live form: the reader thread on the receiver, the decoder beside it.
    bool run_receiver(std::string* error);
    bool is_live() const { return !options_.receiver.empty(); }
    // A view's tree update, run on the decoder thread after the table watch
    // (the decoder waits for it, as for the window's notification).
    void set_tree_update(std::function<void(uint16_t pid)> update) {
        tree_update_ = std::move(update);
    }

    AnalysisState& state() { return *state_; }
    const RunOptions& options() const { return options_; }
    uint64_t bytes_read() const { return bytes_read_; }
    uint64_t bytes_skipped() const { return bytes_skipped_; }
    // Bytes after the last whole packet; losses of sync between packets and
    // the bytes skipped to regain it.
    uint64_t trailing_bytes() const { return trailing_bytes_; }
    uint64_t sync_losses() const { return sync_losses_; }
    uint64_t sync_loss_bytes() const { return sync_loss_bytes_; }
    // A file that another program cut short while it was read, not below
    // what had been analysed: the input ended at the new size, this one.
    std::optional<uint64_t> shrank_to() const { return shrank_to_; }
    // Null for a live run (steady time).
    const StreamClock* stream_clock() const { return stream_clock_.get(); }
    const std::optional<emulator::ReceiverFacts>& receiver_facts() const { return facts_; }
    int32_t short_transfers() const { return short_transfers_; }
    TablesContext& tables() { return *tables_; }
    const TableWatch& watch() const { return *watch_; }
    uint64_t decoder_failures() const { return decoder_failures_; }
    uint64_t decoder_resyncs() const { return decoder_resyncs_; }
    uint64_t decoded_packets() const { return decoded_packets_; }
    const std::vector<pcr_data>& pcr_samples() const { return pcr_samples_; }
    bool has_outputs() const { return outputs_ != nullptr; }
    OutputFacts output_facts() const { return outputs_ ? outputs_->facts() : OutputFacts{}; }
    // What the RF tab would show at the end of a live run; null otherwise.
    const frontend::RfDisplay* rf_display() const { return rf_display_.get(); }

  private:
    void drain_analysis();
    // Lets the decoder get as far ahead of the analysis as the stored
    // blocks allow; returns the progress up to which the analysis may go.
    int64_t decode_ahead_of(int64_t analysis_progress);
    // A file's decoder over what is stored, keeping `ahead` bytes back.
    void decode_stored(int32_t ahead);
    void wait_for_room(int32_t length);
    void finish_decoder();
    // False with a message when an exception ended the decoder.
    bool decoder_ok(std::string* error) const;
    // Per transfer, as the reader times them: on stream time for a file.
    void time_transfer(size_t bytes);
    // Opens the outputs asked for; false with a message when one cannot be.
    bool open_outputs(std::string* error);

    RunOptions options_;
    ManualClock start_clock_;
    std::unique_ptr<AnalysisState> state_;
    std::unique_ptr<StreamClock> stream_clock_;
    HeadlessMainThreadCaller main_caller_;
    // The report's table watch is the decoder's only "view": it runs on the
    // decoder's own thread, so no packet waits for a round trip.
    InlineCaller decoder_caller_;
    StoreCursor analysis_cursor_;
    std::unique_ptr<TablesContext> tables_;
    PacketOffsets file_offsets_;  // of a file's packets, for the records
    std::unique_ptr<TableWatch> watch_;
    std::unique_ptr<TDecodeThread> decoder_;  // beside a live run
    std::unique_ptr<TableDecoder> file_decoder_;
    std::string decoder_failure_;  // what stopped the file's decoder
    std::unique_ptr<StreamOutputs> outputs_;
    std::function<void(uint16_t)> tree_update_;
    uint64_t decoder_failures_ = 0;
    uint64_t decoder_resyncs_ = 0;
    uint64_t decoded_packets_ = 0;
    uint64_t bytes_read_ = 0;
    uint64_t bytes_skipped_ = 0;
    uint64_t trailing_bytes_ = 0;
    uint64_t sync_losses_ = 0;
    uint64_t sync_loss_bytes_ = 0;
    std::optional<uint64_t> shrank_to_;
    int64_t transfer_start_us_ = 0;
    int64_t realtime_origin_us_ = 0;
    std::chrono::steady_clock::time_point realtime_start_;
    std::vector<pcr_data> pcr_samples_;
    SteadyClock steady_;
    std::optional<emulator::ReceiverFacts> facts_;
    std::unique_ptr<frontend::RfShared> rf_shared_;
    std::unique_ptr<frontend::RfDisplay> rf_display_;
    int32_t short_transfers_ = 0;
};

// Rate in bit/s from the first two PCRs of one PID in a block; 0 when none.
double estimate_pcr_rate(const uint8_t* data, size_t size);

}  // namespace zentrio::cli
