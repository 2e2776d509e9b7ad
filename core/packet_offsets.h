#pragma once
// Where the packets handed on from a file lie in it. The input hands on
// whole packets only and skips what is not one (junk before the first
// packet, bytes between packets after a loss of sync), so packet i lies at
// i * 188 plus every byte skipped before it. The input notes each skip; the
// table decoder, on its own thread, asks for the offsets of the packets its
// sections began in.
#include <cstdint>
#include <mutex>
#include <vector>

namespace zentrio {

class PacketOffsets {
  public:
    // `bytes` were skipped in front of packet `packet` (counted from 0).
    void add_gap(int64_t packet, int64_t bytes);
    // The input offset of packet `packet`'s first byte; -1 for a negative index.
    int64_t offset_of(int64_t packet) const;
    void clear();

  private:
    struct Gap {
        int64_t packet;
        int64_t skipped_before;  // all bytes skipped before this packet
    };
    mutable std::mutex mutex_;
    std::vector<Gap> gaps_;  // by packet, ascending
};

}  // namespace zentrio
