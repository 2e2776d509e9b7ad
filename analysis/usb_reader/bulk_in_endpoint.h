#pragma once
// The receiver's stream endpoint as the reader uses it: synchronous reads
// for the flush at each restart and kTransfersInFlight asynchronous
// transfer slots, all of them in flight but the one being collected.
#include <cstddef>
#include <cstdint>

namespace zentrio {

enum class TransferPoll { Pending, Done, Failed };

// Transfers kept in flight. The time the reader may be kept off the CPU
// before the receiver's FIFO overflows is what they hold together, so
// several smaller ones give the same margin as two large ones with less
// delay before each reaches the analysis.
inline constexpr int kTransfersInFlight = 8;

class BulkInEndpoint {
  public:
    virtual ~BulkInEndpoint() = default;
    virtual uint16_t max_packet_size() const = 0;
    // Start, wait and finish in one call; bytes received or -1.
    virtual long read_sync(uint8_t* buffer, size_t length, int timeout_ms) = 0;
    // Slot 0 to kTransfersInFlight - 1. False when the transfer could not be started.
    virtual bool begin_transfer(int slot, uint8_t* buffer, size_t length) = 0;
    // Without waiting: still pending, finished, or failed with an endpoint error.
    virtual TransferPoll poll_transfer(int slot) = 0;
    // Collects a finished transfer; bytes received, or -1 when it failed.
    virtual long finish_transfer(int slot) = 0;
    // Cancels every transfer in flight on the endpoint.
    virtual void abort() = 0;
    // Waits up to timeout_ms for the slot to be signalled; an idle slot
    // is never signalled.
    virtual void wait_transfer(int slot, int timeout_ms) = 0;
};

}  // namespace zentrio
