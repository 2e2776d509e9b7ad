#pragma once
// The reader thread: runs the transfer loop until terminated, then sets
// its done flag.
#include <atomic>

#include "analysis/usb_reader/usb_transfer_loop.h"
#include "core/worker_thread.h"

namespace zentrio {

class TUsbThread final : public WorkerThread {
public:
    TUsbThread(AnalysisState& state, BulkInEndpoint& endpoint, MainThreadCaller& main,
               int packets_per_transfer, ThreadPriority priority = ThreadPriority::TimeCritical);
    ~TUsbThread() override;

    bool reader_done() const { return reader_done_.load(std::memory_order_acquire); }
    // Counters for the views; read while the thread runs.
    int32_t short_transfers() const { return short_transfers_.load(std::memory_order_relaxed); }

protected:
    void execute() override;

private:
    UsbTransferLoop loop_;
    std::atomic<bool> reader_done_{false};
    std::atomic<int32_t> short_transfers_{0};
};

}  // namespace zentrio
