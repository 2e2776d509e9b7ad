#pragma once
// A bounded queue of compressed packets between the reading thread and one
// decoder, with control items that tell the decoder to start on another
// stream. Bounded by bytes; abort() releases every waiter.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zentrio {

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct ParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using ParametersPtr = std::shared_ptr<AVCodecParameters>;

// What a decoder is told to decode from now on.
struct StreamSetup {
    int index = -1;  // -1: nothing
    ParametersPtr parameters;
    AVRational time_base{1, 90'000};
};

struct QueueItem {
    PacketPtr packet;                    // null for a control item
    std::shared_ptr<StreamSetup> setup;  // set for a control item
};

class PacketQueue {
  public:
    explicit PacketQueue(size_t max_bytes) : max_bytes_(max_bytes) {}

    // False when full (with `wait` false) or aborted. A control item always fits.
    bool push(QueueItem item, bool wait);
    // Waits up to timeout_ms; false when nothing came or aborted.
    bool pop(QueueItem& item, int timeout_ms);
    // Drops the packets (control items stay, in order).
    void drop_packets();
    void abort();
    size_t bytes() const;

  private:
    const size_t max_bytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueueItem> items_;
    size_t bytes_ = 0;
    bool aborted_ = false;
};

}  // namespace zentrio
