/*
 * A byte-bounded queue between the reader and a decoder. push blocks, or fails, on a full queue,
 * and pop waits up to a timeout. Every change notifies the one condition variable, so waiters on
 * both sides recheck.
 */
#include "output/tv/packet_queue.h"

#include <chrono>

namespace zentrio {

bool PacketQueue::push(QueueItem item, bool wait) {
    std::unique_lock lock(mutex_);
    const size_t size = item.packet ? size_t(item.packet->size) : 0;
    if (item.packet) {
        // An empty queue takes any packet, so a packet larger than max_bytes_ still passes instead
        // of blocking forever.
        auto room = [&] { return aborted_ || bytes_ + size <= max_bytes_ || items_.empty(); };
        if (!room()) {
            if (!wait) return false;
            changed_.wait(lock, room);
        }
    }
    if (aborted_) return false;
    bytes_ += size;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
}

bool PacketQueue::pop(QueueItem& item, int timeout_ms) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return aborted_ || !items_.empty(); }))
        return false;
    if (aborted_) return false;
    item = std::move(items_.front());
    items_.pop_front();
    // Control items carry no bytes, so only packets are subtracted.
    if (item.packet) bytes_ -= size_t(item.packet->size);
    changed_.notify_all();
    return true;
}

void PacketQueue::drop_packets() {
    std::lock_guard guard(mutex_);
    std::deque<QueueItem> kept;
    for (auto& i : items_)
        if (!i.packet) kept.push_back(std::move(i));
    items_.swap(kept);
    // Only packets count toward bytes_, so nothing is left once they are gone.
    bytes_ = 0;
    changed_.notify_all();
}

void PacketQueue::abort() {
    std::lock_guard guard(mutex_);
    aborted_ = true;
    changed_.notify_all();
}

size_t PacketQueue::bytes() const {
    std::lock_guard guard(mutex_);
    return bytes_;
}

}  // namespace zentrio
