#pragma once
// Diagnostic lines from the reader, the decoder and the run control; saved
// to the log file at exit. Has its own lock: three threads append. A ring of
// the latest lines: a damaged feed watched for days logs without end, so
// the oldest lines go once the ring is full and are only counted.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zentrio {

class LogList {
  public:
    static constexpr size_t kDefaultCapacity = 20'000;

    explicit LogList(size_t capacity = kDefaultCapacity);

    void add(std::string line);
    // The lines kept, oldest first; `dropped` (if given) gets the count of
    // lines that left the ring before them, read under the same lock.
    std::vector<std::string> snapshot(uint64_t* dropped = nullptr) const;
    // The kept lines from line number `from` on (counting every line ever
    // added, dropped ones included), for views that follow the list.
    std::vector<std::string> lines_since(uint64_t from) const;
    size_t size() const;
    size_t capacity() const { return capacity_; }
    uint64_t dropped() const;
    // Empties the ring and its count of dropped lines.
    void clear();

  private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    uint64_t dropped_ = 0;
};

}  // namespace zentrio
