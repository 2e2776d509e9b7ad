/*
 * Runs UsbTransferLoop on a worker thread that starts on construction, publishes the
 * short-transfer count after each pass, and is terminated and waited for by the destructor.
 */
#include "analysis/usb_reader/usb_thread.h"

namespace zentrio {

TUsbThread::TUsbThread(AnalysisState& state, BulkInEndpoint& endpoint, MainThreadCaller& main,
                       int packets_per_transfer, ThreadPriority priority)
    : loop_(state, endpoint, main, packets_per_transfer) {
    set_priority(priority);
    start("zentrio-reader");
}

TUsbThread::~TUsbThread() {
    terminate();
    wait_for();
}

void TUsbThread::execute() {
    while (!terminated()) {
        loop_.pass();
        short_transfers_.store(loop_.short_transfers(), std::memory_order_relaxed);
    }
    reader_done_.store(true, std::memory_order_release);
}

}  // namespace zentrio
