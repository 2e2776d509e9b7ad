#include "analysis/usb_reader/usb_transfer_loop.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/store/analyse_packet.h"

namespace zentrio {
namespace {

constexpr int kAlignPackets = 5;
constexpr double kFastRate = 40'000'000;

}  // namespace

size_t find_aligned_start(const uint8_t* d, size_t size) {
    constexpr size_t span = (kAlignPackets - 1) * kPacketSize;
    for (size_t j = 0; j + span < size; ++j) {
        bool ok = true;
        for (size_t k = 0; k < kAlignPackets && ok; ++k) ok = d[j + k * kPacketSize] == 0x47;
        if (ok) return j;
    }
    return size;
}

UsbTransferLoop::UsbTransferLoop(AnalysisState& state, BulkInEndpoint& endpoint,
                                 MainThreadCaller& /*main*/, int packets_per_transfer,
                                 SleepMs sleep_ms)
    : state_(state),
      endpoint_(endpoint),
      sleep_ms_(std::move(sleep_ms)),
      sizer_(endpoint.max_packet_size(), std::max(packets_per_transfer, 0)) {
    if (!sleep_ms_)
        sleep_ms_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    state_.values.pcr_ts_rate = 0;
}

void UsbTransferLoop::restart() {
    AnalysisState& s = state_;
    cursor_.place(0, 0);
    store_reset(s.store);
    {
        std::unique_lock lock(s.store_lock);
        s.store.forced_wraps = 0;
        s.values.udp_interval_us = 0;
        s.store.reset_serial = serial_;
    }
    short_transfers_ = 0;
    timeline_.clear();
    completions_.clear();

    // Reads left out by the run before would take the device's data first.
    if (reads_out_) {
        endpoint_.abort();
        for (int slot = 0; slot < kTransfersInFlight; ++slot) await_cancel(slot);
        reads_out_ = false;
    }
    // A new channel or a lock regained: the rate is measured again.
    sizer_.restart(flush());
    align_ = true;
    seen_late_ = false;
    pos_ = 0;
    prev_us_ = s.clock->micros();
    submit_all();
    reads_out_ = true;
    restart_ = false;
}

bool UsbTransferLoop::flush() {
    const int64_t mps = std::max<int64_t>(endpoint_.max_packet_size(), 1);
    const int64_t length = std::max<int64_t>(kFlushReadBytes / mps, 1) * mps;
    std::vector<uint8_t>& b = buffers_[0];
    if (int64_t(b.size()) < length) b.resize(size_t(length));
    const int64_t start = state_.clock->micros();
    flush_reads_ = 0;
    flushed_bytes_ = 0;
    for (;;) {
        const int64_t left_us = kFlushBudgetUs - (state_.clock->micros() - start);
        if (left_us <= 0) return true;
        const int timeout = int(std::min<int64_t>(kFlushReadTimeoutMs, (left_us + 999) / 1000));
        const long got = endpoint_.read_sync(b.data(), size_t(length), timeout);
        ++flush_reads_;
        if (got < 0) return false;
        flushed_bytes_ += got;
        // Short: the receiver had nothing more waiting.
        if (got < length) return false;
        if (flushed_bytes_ >= kFlushMaxBytes) return true;
    }
}

void UsbTransferLoop::submit(int slot) {
    const int64_t size = sizer_.size();
    std::vector<uint8_t>& b = buffers_[slot];
    // Only a buffer with no transfer in flight is resized.
    if (int64_t(b.size()) < size) b.resize(size_t(size));
    asked_[slot] = size;
    endpoint_.begin_transfer(slot, b.data(), size_t(size));
}

void UsbTransferLoop::submit_all() {
    for (int k = 0, slot = pos_; k < kTransfersInFlight; ++k, slot = next_slot(slot)) submit(slot);
}

void UsbTransferLoop::await_cancel(int slot) {
    // A slot with nothing in flight is never signalled: no wait for it.
    if (endpoint_.poll_transfer(slot) == TransferPoll::Pending)
        endpoint_.wait_transfer(slot, kAbortWaitMs);
}

void UsbTransferLoop::collect() {
    AnalysisState& s = state_;
    const int done = pos_;
    const long n = endpoint_.finish_transfer(done);
    // The next read has been in flight all along; it finishes next.
    pos_ = next_slot(done);
    if (n < 0) {
        // Submitted again, so the stream goes on.
        submit(done);
        return;
    }
    const int64_t asked = asked_[done];
    // The next transfer done too when this one is seen: the reader was kept
    // off the CPU. The time of this one and of the next is then the
    // reader's, not the stream's: neither measures the rate.
    const bool backlog = endpoint_.poll_transfer(pos_) == TransferPoll::Done;
    const bool measured = !backlog && !seen_late_;
    seen_late_ = backlog;

    // When it completed, not when this thread got round to seeing it.
    const int64_t now = completions_.complete(n, s.clock->micros());
    xfer_us_ = now - prev_us_;
    // The run's first bytes are kept from where five packets line up.
    size_t from = 0;
    if (align_) {
        from = find_aligned_start(buffers_[done].data(), size_t(n));
        align_ = false;
    }
    Placed at{};
    if (from < size_t(n)) at = store_block(buffers_[done].data() + from, int32_t(size_t(n) - from));
    if (n == asked && measured) {
        const int64_t before = sizer_.size();
        sizer_.filled(n, xfer_us_);
        // A line each time the size changes, to see how the reader settled.
        if (sizer_.size() != before)
            s.log_list.add("Transfer_Size=" + std::to_string(sizer_.size()));
    }
    // Copied: the buffer goes out again at once, at the size the rate asks for.
    submit(done);
    if (from < size_t(n)) {
        const int64_t begin_us = prev_us_ + xfer_us_ * int64_t(from) / std::max<int64_t>(n, 1);
        timeline_.add(at.generation, at.begin, at.end, begin_us, now);
    }
    prev_us_ = now;
    if (n != asked) {
        ++short_transfers_;
        s.log_list.add("L_Count=" + std::to_string(short_transfers_));
        completions_.clear();  // the stream stopped: its time starts again
    }
    s.values.transfer_ms = int32_t(xfer_us_ / 1000);
    // A completion measured at 0 us leaves the rates as they were.
    if (xfer_us_ > 0 && asked > 0) {
        const double rate = double(asked) * 8 * 1'000'000 / double(xfer_us_);
        s.values.usb_rate = rate;
        // The first transfers of a run are small and timed as seen: two seen
        // at once would make a maximum that no stream reached; and after
        // packets were lost the completion line catches up over a few
        // transfers timed too short. A maximum is a transfer on the line, at
        // most twice the rate measured over the last window.
        const double known = sizer_.measured_bps();
        const bool steady = measured && completions_.on_line() && sizer_.settled() && known > 0 &&
                            rate <= 2 * known;
        if (steady && rate > s.values.usb_rate_max) s.values.usb_rate_max = rate;
        const double cut = rate > kFastRate ? 1 - 0.0025 : 1 - 0.001;
        // An atomic the sender reads on its own: no lock, so the reader never
        // waits here for a thread that holds the store.
        s.values.udp_interval_us = double(xfer_us_) / double(asked) * 1316 * cut;
    }
    // No call into the main thread at a wrap or a short transfer: waiting for
    // a busy window (a redraw can take 100 ms) leaves no read in flight long
    // enough for the receiver's FIFO to overflow at high rates.
    store_commit(s.store, s.log_list);
}

UsbTransferLoop::Placed UsbTransferLoop::store_block(const uint8_t* data, int32_t length) {
    // Only this thread writes the store's positions, so it reads them unlocked.
    TsStore& st = state_.store;
    Placed at{st.store_generation, st.write_pos, st.write_pos};
    store_append(st, data, length);
    at.end = st.write_pos;
    return at;
}

bool UsbTransferLoop::analysis_slot() {
    AnalysisState& s = state_;
    const int64_t since = s.clock->micros() - prev_us_;
    if (xfer_us_ - since <= kAnalysisMarginUs) return false;
    // This thread writes the store: it reads it without the lock.
    const TakeResult r = take_packet_as_writer(s.store, cursor_, kPacketSize, &s.log_list);
    if (!r.taken) {
        cursor_.publish();
        return false;
    }
    // A straddled packet's read_pos already points past its end.
    const int32_t end = cursor_.straddled ? cursor_.read_pos : cursor_.read_pos + kPacketSize;
    const std::optional<int64_t> us = timeline_.arrival_us(cursor_.read_generation, end);
    if (us) {
        analyse_packet(s, cursor_, uint32_t(*us / 1000));
    } else {
        analyse_packet(s, cursor_);
    }
    return true;
}

void UsbTransferLoop::pass() {
    const uint32_t serial = state_.values.run_serial.load(std::memory_order_acquire);
    if (!state_.values.acquisition_running) {
        restart_ = true;
        sleep_ms_(10);
        return;
    }
    // A pause too short to be seen still starts the store over.
    if (restart_ || serial != serial_) {
        serial_ = serial;
        restart();
    }
    const TransferPoll polled = endpoint_.poll_transfer(pos_);
    switch (polled) {
        case TransferPoll::Done:
            collect();
            break;
        case TransferPoll::Pending:
            break;
        case TransferPoll::Failed:
            endpoint_.abort();
            endpoint_.wait_transfer(pos_, kAbortWaitMs);
            state_.log_list.add("EndPt->WaitForXfer - EndPt->Abort()");
            // The abort cancelled every read: all go out again, in turn.
            for (int slot = next_slot(pos_); slot != pos_; slot = next_slot(slot))
                await_cancel(slot);
            submit_all();
            break;
    }
    // Nothing more arrives in the store before the transfer completes.
    if (!analysis_slot() && polled == TransferPoll::Pending)
        endpoint_.wait_transfer(pos_, kIdleWaitMs);
}

}  // namespace zentrio
