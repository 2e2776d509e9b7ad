#pragma once
// Diagnostic lines from the reader, the decoder and the run control. Has
// its own lock: three threads append. A ring of the latest lines: a damaged
// feed watched for days logs without end, so the oldest lines go once the
// ring is full and are only counted. A sink (the log file) sees every line
// as it is added, in order, whatever the ring keeps.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zentrio {

class LogList {
  public:
    using Sink = std::function<void(const std::string& line)>;
    static constexpr size_t kDefaultCapacity = 20'000;

    explicit LogList(size_t capacity = kDefaultCapacity);

    void add(std::string line);
    // Hands the lines kept so far to `sink`, then each new one; empty: none.
    void set_sink(Sink sink);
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
    Sink sink_;
};

}  // namespace zentrio
