#pragma once
// Where the sender puts a block of the stream: a UDP destination or a
// recording. write() never waits for the network or a disk.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zentrio {

class BlockSink {
  public:
    virtual ~BlockSink() = default;
    // The bytes taken: all of them, or fewer when the block did not (or
    // only partly) go out; the reason is then in last_error().
    virtual size_t write(const uint8_t* data, size_t size) = 0;
    // Blocks of `size` bytes each, back to back in data, in their order;
    // taken[i] is what write() would have returned for block i. A
    // destination that hands several datagrams to the system at once does
    // so here: whoever reads them wakes once for the lot, not once each.
    virtual void write_blocks(const uint8_t* data, size_t size, size_t count, size_t* taken) {
        for (size_t i = 0; i < count; ++i) taken[i] = write(data + i * size, size);
    }
    virtual std::string last_error() const = 0;
};

}  // namespace zentrio
