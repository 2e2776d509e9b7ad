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
    virtual std::string last_error() const = 0;
};

}  // namespace zentrio
