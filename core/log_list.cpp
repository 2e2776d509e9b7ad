/*
 * Keeps the newest lines in a bounded deque under one mutex, counting the ones pushed out, and
 * passes each line to the optional sink before storing it. Line numbers in lines_since count every
 * line ever added, so the oldest kept line is number dropped_.
 */
#include "core/log_list.h"

#include <algorithm>

namespace zentrio {

// A capacity of 0 would make add pop from an empty deque on the first line, so it is raised to 1.
LogList::LogList(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void LogList::add(std::string line) {
    std::lock_guard lock(mutex_);
    // The sink runs under the lock, which keeps lines reaching it in the order they were added.
    if (sink_) sink_(line);
    if (lines_.size() == capacity_) {
        lines_.pop_front();
        ++dropped_;
    }
    lines_.push_back(std::move(line));
}

void LogList::set_sink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    if (sink_)
        for (const std::string& line : lines_) sink_(line);
}

std::vector<std::string> LogList::snapshot(uint64_t* dropped) const {
    std::lock_guard lock(mutex_);
    if (dropped) *dropped = dropped_;
    return {lines_.begin(), lines_.end()};
}

std::vector<std::string> LogList::lines_since(uint64_t from) const {
    std::lock_guard lock(mutex_);
    // Example: with 5 dropped, from = 3 gives index 0 (every kept line), and from = 8 gives index
    // 3.
    const uint64_t first = std::max(from, dropped_) - dropped_;
    if (first >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end()};
}

size_t LogList::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

uint64_t LogList::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void LogList::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    dropped_ = 0;
}

}  // namespace zentrio
