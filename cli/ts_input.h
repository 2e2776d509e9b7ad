#pragma once
// Reads a transport stream from a file or stdin in transfer-sized blocks,
// starting at the first packet boundary (five sync bytes 188 apart).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zentrio::cli {

class TsInput {
  public:
    ~TsInput();
    // "-" is stdin. False with a message when it cannot be opened or holds
    // no transport stream in its first megabytes.
    bool open(const std::string& path, std::string* error);
    // Next block of at most `size` bytes; empty at the end of input.
    const std::vector<uint8_t>& next_block(size_t size);
    bool failed() const { return failed_; }
    std::string error() const { return error_; }
    uint64_t total_read() const { return total_; }
    uint64_t skipped() const { return skipped_; }

  private:
    bool fill(size_t want);
    FILE* f_ = nullptr;
    bool own_ = false;
    std::vector<uint8_t> pending_;  // bytes read ahead while searching the start
    size_t pending_pos_ = 0;
    std::vector<uint8_t> block_;
    uint64_t total_ = 0;
    uint64_t skipped_ = 0;
    bool failed_ = false;
    std::string error_;
};

// Offset of the first position with `count` sync bytes 188 apart, or -1.
long find_packet_start(const uint8_t* data, size_t size, int count = 5);

}  // namespace zentrio::cli
