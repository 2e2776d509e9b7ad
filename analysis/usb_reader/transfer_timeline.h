#pragma once
// When each packet arrived. A bulk transfer delivers many packets at once,
// but they reached the receiver one after the other while the transfer was
// filling; a packet gets the time of its own position inside the transfer,
// interpolated between the previous completion and this one. A short ring
// of recent transfers serves packets analysed well after their transfer
// completed.
#include <array>
#include <cstdint>
#include <optional>

namespace zentrio {

class TransferTimeline {
  public:
    static constexpr int kTransfers = 256;

    // A transfer copied into store generation `generation` at bytes
    // [begin, end), received between start_us and end_us.
    void add(int32_t generation, int32_t begin, int32_t end, int64_t start_us, int64_t end_us);
    // Every start of acquisition: the store starts over.
    void clear();
    // Microseconds at which the byte just before (generation, end) arrived;
    // packets older than the ring get its oldest time, so time never runs
    // backwards. Empty while no transfer is known.
    std::optional<int64_t> arrival_us(int32_t generation, int32_t end);

    int count() const { return count_; }

  private:
    struct Transfer {
        int32_t generation;
        int32_t begin;
        int32_t end;
        int64_t start_us;
        int64_t end_us;
    };
    const Transfer& at(int64_t seq) const { return ring_[size_t(seq % kTransfers)]; }

    std::array<Transfer, kTransfers> ring_{};
    int64_t next_ = 0;  // sequence number of the next transfer
    int count_ = 0;
    int64_t hint_ = 0;  // where the last look-up succeeded
};

}  // namespace zentrio
