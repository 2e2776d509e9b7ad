#pragma once
// Diagnostic lines from the reader, the decoder and the run control; saved
// to the log file at exit. Has its own lock: three threads append.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace zentrio {

class LogList {
  public:
    void add(std::string line);
    std::vector<std::string> snapshot() const;
    // Lines from index `from` on (for views that follow the list).
    std::vector<std::string> lines_since(size_t from) const;
    size_t size() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zentrio
