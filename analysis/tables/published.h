#pragma once
// One slot holding the current immutable record of a kind. The decoder
// stores a fully built record; a reader loads a shared_ptr and may keep it
// as long as it likes: the record it holds is freed only when the last
// holder lets go, whatever the decoder has published since.
//
// The slot is a shared_ptr behind a small mutex held only to copy or swap
// the pointer (std::atomic<std::shared_ptr> of the C++ library in use
// releases its internal lock without release ordering after a load).
#include <memory>
#include <mutex>

namespace zentrio {

template <class T>
class Published {
  public:
    std::shared_ptr<const T> load() const {
        std::lock_guard lock(mutex_);
        return slot_;
    }
    void store(std::shared_ptr<const T> record) {
        {
            std::lock_guard lock(mutex_);
            slot_.swap(record);
        }
        // The previous record (now in `record`) is released outside the lock.
    }
    void reset() { store(nullptr); }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> slot_;
};

}  // namespace zentrio
