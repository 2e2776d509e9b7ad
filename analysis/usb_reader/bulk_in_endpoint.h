#pragma once
// The receiver's stream endpoint as the reader uses it: synchronous reads
// for the flush at each restart and two asynchronous transfer slots, one
// of them always in flight.
#include <cstddef>
#include <cstdint>

namespace zentrio {

enum class TransferPoll { Pending, Done, Failed };

class BulkInEndpoint {
public:
    virtual ~BulkInEndpoint() = default;
    virtual uint16_t max_packet_size() const = 0;
    // Start, wait and finish in one call; bytes received or -1.
    virtual long read_sync(uint8_t* buffer, size_t length, int timeout_ms) = 0;
    // Slot 0 or 1. False when the transfer could not be started.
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
