/*
 * Adapts the receiver's opened stream endpoint to the slot-based BulkInEndpoint interface the
 * reader uses. make_stream_endpoint builds the adapter from the ReceiverContext's device and
 * endpoint, falling back to a real sleep when no sleep_ms hook is set. The adapter creates
 * kTransfersInFlight asynchronous transfers up front, one per slot, and turns begin, poll, wait
 * and finish calls on a slot into calls on that transfer. An out-of-range slot reads as a failed
 * transfer.
 */
#include <array>
#include <chrono>
#include <functional>
#include <thread>

#include "frontend/usb/receiver.h"

namespace zentrio::frontend {
namespace {

// The reader's view of the backend: its transfer slots on one endpoint.
class BackendBulkEndpoint final : public BulkInEndpoint {
  public:
    BackendBulkEndpoint(UsbDevice& dev, UsbEndpointInfo ep, std::function<void(int)> sleep_ms)
        : dev_(dev), ep_(ep), sleep_ms_(std::move(sleep_ms)) {
        // Each slot's transfer is made once here and reused for every later submit, so streaming
        // itself never creates transfers.
        for (auto& t : slots_) t = dev_.make_bulk_transfer(ep_.address);
    }
    uint16_t max_packet_size() const override { return ep_.max_packet_size; }
    long read_sync(uint8_t* buffer, size_t length, int timeout_ms) override {
        return dev_.bulk_read(ep_.address, buffer, length, timeout_ms);
    }
    bool begin_transfer(int slot, uint8_t* buffer, size_t length) override {
        UsbBulkTransfer* t = at(slot);
        return t && t->submit(buffer, length);
    }
    TransferPoll poll_transfer(int slot) override {
        UsbBulkTransfer* t = at(slot);
        if (!t) return TransferPoll::Failed;
        // Idle falls to the default along with Failed, so polling a slot that was never submitted
        // reports failure, not pending.
        switch (t->poll()) {
            case UsbBulkTransfer::State::Pending:
                return TransferPoll::Pending;
            case UsbBulkTransfer::State::Completed:
                return TransferPoll::Done;
            default:
                return TransferPoll::Failed;
        }
    }
    long finish_transfer(int slot) override {
        UsbBulkTransfer* t = at(slot);
        return t ? t->collect() : -1;
    }
    // Every slot's transfer is cancelled before the endpoint as a whole is aborted.
    void abort() override {
        for (auto& t : slots_)
            if (t) t->cancel();
        dev_.abort_endpoint(ep_.address);
    }
    void wait_transfer(int slot, int timeout_ms) override {
        UsbBulkTransfer* t = at(slot);
        if (t && t->poll() == UsbBulkTransfer::State::Pending) {
            t->wait(timeout_ms);
        } else {
            // Nothing in flight signals the slot: the full wait elapses.
            sleep_ms_(timeout_ms);
        }
    }

  private:
    UsbBulkTransfer* at(int slot) {
        // Slot -1 or kTransfersInFlight yields null, which begin_transfer turns into false,
        // poll_transfer into Failed and finish_transfer into -1.
        return slot >= 0 && slot < kTransfersInFlight ? slots_[size_t(slot)].get() : nullptr;
    }
    UsbDevice& dev_;
    UsbEndpointInfo ep_;
    std::function<void(int)> sleep_ms_;
    std::array<std::unique_ptr<UsbBulkTransfer>, kTransfersInFlight> slots_;
};

}  // namespace

std::unique_ptr<BulkInEndpoint> make_stream_endpoint(ReceiverContext& rx) {
    // Null when no device is open or no stream endpoint was chosen.
    if (!rx.device || !rx.stream_endpoint) return nullptr;
    // A copy, so replacing rx.sleep_ms later does not change the adapter's waits.
    std::function<void(int)> sleep = rx.sleep_ms;
    if (!sleep) sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return std::make_unique<BackendBulkEndpoint>(*rx.device, *rx.stream_endpoint, std::move(sleep));
}

}  // namespace zentrio::frontend
