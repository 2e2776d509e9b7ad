#pragma once
// Diagnostic lines from the reader, the decoder and the run control. Has
// its own lock: three threads append. A sink (the log file) sees every line
// as it is added, in order.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zentrio {

class LogList {
  public:
    using Sink = std::function<void(const std::string& line)>;

    void add(std::string line);
    // Hands the lines held so far to `sink`, then each new one; empty: none.
    void set_sink(Sink sink);
    std::vector<std::string> snapshot() const;
    // Lines from index `from` on (for views that follow the list).
    std::vector<std::string> lines_since(size_t from) const;
    size_t size() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    Sink sink_;
};

}  // namespace zentrio
