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
    : state_(state), endpoint_(endpoint), sleep_ms_(std::move(sleep_ms)) {
    if (!sleep_ms_)
        sleep_ms_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    const int64_t s = int64_t(endpoint_.max_packet_size()) * std::max(packets_per_transfer, 0);
    size_ = std::min<int64_t>(s, kMaxTransfer);
    for (auto& b : buffers_) b.assign(size_t(size_), 0);
    state_.values.pcr_ts_rate = 0;
}

void UsbTransferLoop::restart() {
    AnalysisState& s = state_;
    cursor_.place(0, 0);
    store_reset(s.store, s.store_lock);
    {
        std::unique_lock lock(s.store_lock);
        s.store.forced_wraps = 0;
        s.values.udp_interval_us = 0;
        s.store.reset_serial = serial_;
    }
    short_transfers_ = 0;
    timeline_.clear();
    completions_.clear();
    flush_block_.reset();

    // Reads left out by the run before would take the device's data first.
    if (reads_out_) {
        endpoint_.abort();
        for (int slot : {pos_, 1 - pos_}) await_cancel(slot);
        reads_out_ = false;
    }
    // The first reads only flush what the device held from before.
    uint8_t* b0 = buffers_[0].data();
    long got = 0;
    for (int k = 0; k < kFlushReads; ++k)
        got = endpoint_.read_sync(b0, size_t(size_), kSyncReadTimeoutMs);
    // Only what the last read delivered is searched and kept.
    const size_t valid = got > 0 ? std::min(size_t(got), size_t(size_)) : 0;
    const size_t j = find_aligned_start(b0, valid);

    pos_ = 1;
    endpoint_.begin_transfer(1, buffers_[1].data(), size_t(size_));
    prev_us_ = s.clock->micros();
    if (j < valid) {
        const Placed at = store_block(b0 + j, int32_t(valid - j));
        // No call into the main thread at a wrap or a short transfer: waiting for
        // a busy window (a redraw can take 100 ms) leaves no read in flight long
        // enough for the receiver's FIFO to overflow at high rates.
        store_commit(s.store, s.store_lock, s.log_list);
        flush_block_ = at;
        flush_end_us_ = prev_us_;
        if (xfer_us_ > 0) time_flush_block();
    }
    // Buffer 0 is copied: a second read goes out behind the first.
    endpoint_.begin_transfer(0, b0, size_t(size_));
    reads_out_ = true;
    restart_ = false;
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
    // The other read has been in flight all along; it finishes next.
    pos_ = 1 - done;
    if (n < 0) {
        // Submitted again, so the stream goes on.
        endpoint_.begin_transfer(done, buffers_[done].data(), size_t(size_));
        return;
    }

    // When it completed, not when this thread got round to seeing it.
    const int64_t now = completions_.complete(n, s.clock->micros());
    xfer_us_ = now - prev_us_;
    const Placed at = store_block(buffers_[done].data(), int32_t(n));
    // Copied: the buffer goes out again at once.
    endpoint_.begin_transfer(done, buffers_[done].data(), size_t(size_));
    if (flush_block_) time_flush_block();
    timeline_.add(at.generation, at.begin, at.end, prev_us_, now);
    prev_us_ = now;
    if (n != size_) {
        ++short_transfers_;
        s.log_list.add("L_Count=" + std::to_string(short_transfers_));
        completions_.clear();  // the stream stopped: its time starts again
    }
    s.values.transfer_ms = int32_t(xfer_us_ / 1000);
    // A completion measured at 0 us leaves the rates as they were.
    if (xfer_us_ > 0) {
        const double rate = double(size_) * 8 * 1'000'000 / double(xfer_us_);
        s.values.usb_rate = rate;
        if (rate > s.values.usb_rate_max) s.values.usb_rate_max = rate;
        const double cut = rate > kFastRate ? 1 - 0.0025 : 1 - 0.001;
        std::unique_lock lock(s.store_lock);
        s.values.udp_interval_us = double(xfer_us_) / double(size_) * 1316 * cut;
    }
    // No call into the main thread at a wrap or a short transfer: waiting for
    // a busy window (a redraw can take 100 ms) leaves no read in flight long
    // enough for the receiver's FIFO to overflow at high rates.
    store_commit(s.store, s.store_lock, s.log_list);
}

UsbTransferLoop::Placed UsbTransferLoop::store_block(const uint8_t* data, int32_t length) {
    // Only this thread writes the store's positions, so it reads them unlocked.
    TsStore& st = state_.store;
    Placed at{st.store_generation, st.write_pos, st.write_pos};
    store_append(st, state_.store_lock, data, length);
    at.end = st.write_pos;
    return at;
}

void UsbTransferLoop::time_flush_block() {
    // It arrived before the restart at the rate of a transfer.
    const Placed& b = *flush_block_;
    const int64_t span = xfer_us_ * int64_t(b.end - b.begin) / std::max<int64_t>(size_, 1);
    timeline_.add(b.generation, b.begin, b.end, flush_end_us_ - span, flush_end_us_);
    flush_block_.reset();
}

bool UsbTransferLoop::analysis_slot() {
    AnalysisState& s = state_;
    const int64_t since = s.clock->micros() - prev_us_;
    if (xfer_us_ - since <= kAnalysisMarginUs) return false;
    const TakeResult r = take_packet(s.store, s.store_lock, cursor_, kPacketSize, &s.log_list);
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
    if (!state_.values.acquisition_running || size_ <= 0) {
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
            // The abort cancelled both reads: both go out again, in turn.
            await_cancel(1 - pos_);
            endpoint_.begin_transfer(pos_, buffers_[pos_].data(), size_t(size_));
            endpoint_.begin_transfer(1 - pos_, buffers_[1 - pos_].data(), size_t(size_));
            break;
    }
    // Nothing more arrives in the store before the transfer completes.
    if (!analysis_slot() && polled == TransferPoll::Pending)
        endpoint_.wait_transfer(pos_, kIdleWaitMs);
}

}  // namespace zentrio
