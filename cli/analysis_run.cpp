#include "cli/analysis_run.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "analysis/rates/pcr_measure.h"
#include "analysis/store/analyse_packet.h"
#include "analysis/store/packet_info.h"
#include "analysis/store/store_file_append.h"
#include "analysis/usb_reader/usb_thread.h"
#include "cli/page_prefetch.h"
#include "cli/ts_input.h"
#include "frontend/rf/rf_thread.h"

namespace zentrio::cli {
namespace {
constexpr double kDefaultNominalBps = 10'000'000;
// Waits for the sender when it holds the store's room; it moves on without ringing.
constexpr int kSenderWaitMs = 1;
// A smaller file is mapped in less time than a thread takes to start.
constexpr size_t kPrefetchFrom = 8u << 20;
constexpr size_t kStreamPacketBytes = 512;          // the receiver's bulk endpoint
constexpr double kUdpBlockBytes = 7 * kPacketSize;  // one datagram
}  // namespace

double estimate_pcr_rate(const uint8_t* d, size_t n) {
    int pid = -1;
    int64_t first_pcr = 0, first_pos = 0;
    for (size_t pos = 0; pos + 188 <= n; pos += 188) {
        const uint8_t* p = d + pos;
        if (p[0] != 0x47 || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) continue;
        const int this_pid = packet_pid(p);
        const int64_t pcr = read_pcr(p);
        if (pid < 0) {
            pid = this_pid;
            first_pcr = pcr;
            first_pos = int64_t(pos);
        } else if (this_pid == pid) {
            const int64_t step = pcr - first_pcr;
            if (step <= 0 || step > 27'000'000 || (p[5] & 0x80)) return 0;
            return double(int64_t(pos) - first_pos) * 8.0 * 27e6 / double(step);
        }
    }
    return 0;
}

AnalysisRun::AnalysisRun(RunOptions options) : options_(std::move(options)) {
    state_ = std::make_unique<AnalysisState>(start_clock_);
    tables_ = std::make_unique<TablesContext>(*state_);
    if (options_.decode_text) tables_->decode_text = options_.decode_text;
    watch_ = std::make_unique<TableWatch>(*tables_);
}

AnalysisRun::~AnalysisRun() {
    // The sender reads the store: it ends first.
    outputs_.reset();
    // Releases a decoder still waiting in a call, then joins it.
    main_caller_.shutdown();
    decoder_.reset();
}

bool AnalysisRun::open_outputs(std::string* error) {
    const OutputOptions& o = options_.outputs;
    if (o.forward_url.empty() && o.record_path.empty()) return true;
    outputs_ = StreamOutputs::open(o, error);
    return outputs_ != nullptr;
}

void AnalysisRun::wait_for_room(int32_t length) {
    AnalysisState& s = *state_;
    const StoreCursor* cursors[3] = {&analysis_cursor_};
    size_t count = 1;
    // A decoder that stopped on an error reads no more.
    if (decoder_failure_.empty()) cursors[count++] = &file_decoder_->cursor();
    if (outputs_) cursors[count++] = &outputs_->cursor();
    while (!store_append_is_safe(s.store, cursors, count, length))
        main_caller_.process_pending(kSenderWaitMs);
}

void AnalysisRun::decode_stored(int32_t ahead) {
    if (!decoder_failure_.empty()) return;
    // An error ends the decoder, as it ends a decoding thread: the analysis
    // goes on and the run reports it.
    try {
        file_decoder_->decode_available(ahead);
    } catch (const std::exception& e) {
        decoder_failure_ = e.what();
        if (decoder_failure_.empty()) decoder_failure_ = "unknown error";
    } catch (...) {
        decoder_failure_ = "unknown error";
    }
}

void AnalysisRun::finish_decoder() {
    // The input has ended: the decoder's last packets too.
    decode_stored(kPacketSize);
    decoder_failures_ = file_decoder_->failures();
    decoder_resyncs_ = file_decoder_->resyncs();
    decoded_packets_ = file_decoder_->decoded();
}

int64_t AnalysisRun::decode_ahead_of(int64_t analysis_progress) {
    AnalysisState& s = *state_;
    const int64_t gen = analysis_progress >> 32;
    const StoreView v = s.store.view();
    const int64_t valid_end = v.generation == gen ? v.valid_end : v.prev_generation_end;
    // The decoder keeps ten packets back from the end of what is stored.
    const int64_t target = (gen << 32) | std::max<int64_t>(valid_end - kDecodeAhead, 0);
    // The decoder goes as far as it can: where it stands when the analysis
    // goes on is then fixed by the blocks alone.
    decode_stored(kDecodeAhead);
    if (target <= analysis_progress) return analysis_progress + kDecodeAhead;
    if (!decoder_failure_.empty()) return target;
    return std::max(file_decoder_->cursor().progress.load(std::memory_order_relaxed), target);
}

void AnalysisRun::drain_analysis() {
    AnalysisState& s = *state_;
    StoreCursor& c = analysis_cursor_;
    int64_t allowed = 0;
    // The records' lock is held across the packets between two turns of
    // the decoder, which changes the records under it.
    RecordsLock records(s.store_lock, std::defer_lock);
    for (;;) {
        const int64_t before = c.progress.load(std::memory_order_relaxed);
        // The decoder runs ahead, so each packet is analysed knowing what the
        // tables before it announced (PCR PIDs, PMT PIDs), as live.
        if (before >= allowed) {
            if (records.owns_lock()) records.unlock();
            allowed = decode_ahead_of(before);
        }
        const TakeResult r = take_packet_as_writer(s.store, c, kPacketSize, &s.log_list);
        if (r.taken) {
            if (!records.owns_lock()) records.lock();
            analyse_packet(s, c, records);
            continue;
        }
        c.publish();
        // A resync may have moved the cursor on without taking a packet.
        if (c.progress.load(std::memory_order_relaxed) == before) return;
    }
}

void AnalysisRun::time_transfer(size_t bytes) {
    AnalysisState& s = *state_;
    const int64_t now_us = s.clock->micros();
    const int64_t span = now_us - transfer_start_us_;
    transfer_start_us_ = now_us;
    if (span <= 0) return;
    // transfer_ms stays 0: on stream time every packet has its own tick,
    // there is no burst to take off the measured gaps.
    const double rate = double(bytes) * 8e6 / double(span);
    s.values.usb_rate.store(rate);
    if (rate > s.values.usb_rate_max.load()) s.values.usb_rate_max.store(rate);
    if (options_.realtime) {
        // Wall time follows stream time.
        const auto due = realtime_start_ + std::chrono::microseconds(now_us - realtime_origin_us_);
        std::this_thread::sleep_until(due);
    }
    if (options_.pcr_samples_pid >= 0) {
        for (const pcr_data& d : s.pcr_queue.take_all()) pcr_samples_.push_back(d);
    }
    if (options_.on_transfer) options_.on_transfer();
}

bool AnalysisRun::run(std::string* error) {
    auto source = open_file_source(options_.source, error);
    return source && run(std::move(source), error);
}

bool AnalysisRun::run(std::unique_ptr<ByteSource> source, std::string* error) {
    AnalysisState& s = *state_;
    file_offsets_.clear();
    TsInput input(&s.log_list, &file_offsets_);
    if (!input.open(std::move(source), options_.source, error)) return false;
    if (!open_outputs(error)) return false;

    // A file the store holds whole is read where its blocks go, its pages
    // mapped ahead of the reading beside it.
    std::unique_ptr<PagePrefetch> prefetch;
    if (store_place_file(s.store, input.mapped_fd(), input.mapped_size())) {
        input.place_view(s.store.data(), input.mapped_size());
        if (input.mapped_size() >= kPrefetchFrom)
            prefetch = std::make_unique<PagePrefetch>(s.store.data(), input.mapped_size());
    }
    const size_t transfer = std::clamp<size_t>(options_.transfer_bytes, 188, kMaxTransfer);
    InputBlock block = input.next_block(transfer);
    double nominal = options_.nominal_bps;
    if (nominal <= 0) nominal = estimate_pcr_rate(block.data, block.size);
    if (nominal <= 0) nominal = kDefaultNominalBps;
    stream_clock_ = std::make_unique<StreamClock>(s.values.analysed_bytes, nominal);
    s.clock = stream_clock_.get();
    s.stream_clock = stream_clock_.get();

    clear_analysis_state(s);
    reset_table_lists(*tables_);
    // A file is all there is: a PMT before the first PAT is kept for it.
    tables_->hold_until_pat = true;
    tables_->file_offsets = &file_offsets_;
    store_reset(s.store);
    analysis_cursor_.place(0, 0);
    s.values.acquisition_running = true;
    s.values.play_tick = s.clock->tick_ms();
    if (options_.pcr_samples_pid >= 0) s.pcr_chart.select(options_.pcr_samples_pid);
    transfer_start_us_ = realtime_origin_us_ = s.clock->micros();
    realtime_start_ = std::chrono::steady_clock::now();

    // The decoder runs on this thread between the blocks' analysis passes.
    file_decoder_ = std::make_unique<TableDecoder>(*tables_, decoder_caller_, [this](uint16_t pid) {
        watch_->on_table_pid(pid);
        if (tree_update_) tree_update_(pid);
    });
    file_decoder_->set_writer_thread(true);
    decoder_failure_.clear();
    file_decoder_->restart(s.values.run_serial.load());
    if (outputs_) {
        // In real time the sender goes at the input's rate on wall time;
        // otherwise as fast as the input is read, and the feeder waits for it.
        if (options_.realtime) s.values.udp_interval_us = double(kUdpBlockBytes) * 8e6 / nominal;
        outputs_->start(s, options_.realtime);
    }

    // A mapped file's pages are moved into the store rather than copied.
    const int fd = input.mapped_fd();
    const bool movable = input.pages_movable();
    // Pages of the file read after another program cut it short under the
    // mapping: they read as zeros, so what follows them is not analysed.
    const auto cut_pages = [&] { return input.cut_pages() + s.store.cut_pages(); };
    while (!block.empty() && cut_pages() == 0) {
        wait_for_room(int32_t(block.size));
        store_append_file(s.store, block.data, int32_t(block.size), block.offset >= 0 ? fd : -1,
                          block.offset, movable);
        const bool wrapped = store_commit(s.store, s.log_list);
        if (wrapped) main_caller_.call([] {});
        // The analysis pass runs on this thread between transfers, as in the reader.
        drain_analysis();
        time_transfer(block.size);
        main_caller_.process_pending(0);
        block = input.next_block(transfer);
        if (prefetch && block.offset >= 0) prefetch->reached(size_t(block.offset));
    }
    prefetch.reset();
    if (outputs_) outputs_->finish(s, [this] { main_caller_.process_pending(0); });
    finish_decoder();
    s.values.acquisition_running = false;
    bytes_read_ = input.total_read();
    bytes_skipped_ = input.skipped();
    trailing_bytes_ = input.trailing();
    sync_losses_ = input.sync_losses();
    sync_loss_bytes_ = input.sync_loss_bytes();
    if (input.shrank()) shrank_to_ = input.shrank_to();
    if (input.failed()) {
        *error = "read error: " + input.error();
        return false;
    }
    if (cut_pages() > 0) {
        *error = options_.source +
                 " was cut short by another program while it was read: the analysis is "
                 "incomplete";
        return false;
    }
    return decoder_ok(error);
}

bool AnalysisRun::decoder_ok(std::string* error) const {
    const std::string& failure = decoder_ ? decoder_->failure() : decoder_failure_;
    if (failure.empty()) return true;
    *error = "the table decoder stopped: " + failure;
    return false;
}

bool AnalysisRun::run_receiver(std::string* error) {
    const std::string prefix = "emulator:";
    if (options_.receiver.rfind(prefix, 0) != 0) {
        *error = "unknown receiver '" + options_.receiver + "' (expected emulator:PLAN#CHANNEL)";
        return false;
    }
    AnalysisState& s = *state_;
    s.clock = &steady_;
    s.stream_clock = nullptr;
    // Transfers as PLAY makes them: sized by the stream's rate, unless a
    // size was asked for.
    emulator::SessionOptions session_options;
    if (options_.transfer_given)
        session_options.packets_per_transfer =
            int(std::clamp<size_t>(options_.transfer_bytes, kStreamPacketBytes, kMaxTransfer) /
                kStreamPacketBytes);
    auto session = emulator::ReceiverSession::open(options_.receiver.substr(prefix.size()),
                                                   s.log_list, error, session_options);
    if (!session) return false;
    if (!open_outputs(error)) return false;

    // What Play does before it starts the workers.
    clear_analysis_state(s);
    reset_table_lists(*tables_);
    s.values.acquisition_running = true;
    s.values.play_tick = s.clock->tick_ms();
    if (options_.pcr_samples_pid >= 0) s.pcr_chart.select(options_.pcr_samples_pid);

    decoder_ = std::make_unique<TDecodeThread>(*tables_, decoder_caller_, [this](uint16_t pid) {
        watch_->on_table_pid(pid);
        if (tree_update_) tree_update_(pid);
    });
    // PLAY's default priority; best effort (without the right to raise it the
    // reader keeps the normal one).
    auto reader =
        std::make_unique<TUsbThread>(s, session->endpoint(), main_caller_,
                                     session->packets_per_transfer(), ThreadPriority::TimeCritical);
    // The RF thread as in the window: its refreshes feed the RF display's
    // facts and statistics, here without widgets.
    rf_shared_ = std::make_unique<frontend::RfShared>();
    rf_display_ = std::make_unique<frontend::RfDisplay>(*rf_shared_);
    if (options_.read_spectrum) rf_shared_->rf_subpage = frontend::kFftPage;
    rf_display_->prepare(session->channel().standard, true);
    const frontend::TunedLnb lnb{session->channel().polarisation, session->channel().band};
    frontend::RfDisplayPort port;
    port.update_rf_display = [this, lnb](bool relayout, bool stable,
                                         const frontend::RfReads& reads) {
        if (stable) rf_display_->refresh(reads, lnb, relayout);
    };
    port.reset_rf_views = [this](const frontend::FrontEndStatus& st) {
        rf_display_->reset_views(st, true);
    };
    port.show_buffering = [this] { rf_display_->show_buffering(); };
    frontend::FrontEndDriver* front_end = session->context().front_end;
    auto rf = std::make_unique<frontend::RFThread>([front_end] { return front_end; }, *rf_shared_,
                                                   main_caller_, port);
    // Paced at the rate the reader receives at, as in the window.
    if (outputs_) outputs_->start(s, true);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(int64_t(options_.duration_s * 1e6));
    while (std::chrono::steady_clock::now() < end) {
        main_caller_.process_pending(20);
        if (options_.pcr_samples_pid >= 0) {
            for (const pcr_data& d : s.pcr_queue.take_all()) pcr_samples_.push_back(d);
        }
        if (options_.on_transfer) options_.on_transfer();
    }
    facts_ = session->facts();

    // Stop: the flag first, then the workers, serving their last calls.
    s.values.acquisition_running = false;
    if (outputs_) outputs_->stop();
    reader->terminate();
    decoder_->terminate();
    rf->terminate();
    while (!reader->finished() || !decoder_->finished() || !rf->finished())
        main_caller_.process_pending(5);
    rf.reset();
    short_transfers_ = reader->short_transfers();
    if (!reader->failure().empty()) {
        *error = "the reader stopped: " + reader->failure();
        return false;
    }
    reader.reset();
    decoder_->wait_for();
    decoder_failures_ = decoder_->failures();
    decoder_resyncs_ = decoder_->resyncs();
    decoded_packets_ = decoder_->decoded();
    bytes_read_ = s.values.analysed_bytes.load();
    return decoder_ok(error);
}

}  // namespace zentrio::cli
