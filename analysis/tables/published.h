#pragma once
// One slot holding the current immutable record of a kind. The decoder
// stores a fully built record; a reader loads a shared_ptr and may keep it
// as long as it likes: the record it holds is freed only when the last
// holder lets go, whatever the decoder has published since.
#include <atomic>
#include <memory>

namespace zentrio {

template <class T>
class Published {
public:
    std::shared_ptr<const T> load() const { return slot_.load(std::memory_order_acquire); }
    void store(std::shared_ptr<const T> record) {
        slot_.store(std::move(record), std::memory_order_release);
    }
    void reset() { store(nullptr); }

private:
    std::atomic<std::shared_ptr<const T>> slot_;
};

}  // namespace zentrio
