#include "core/log_list.h"

namespace zentrio {

void LogList::add(std::string line) {
    std::lock_guard lock(mutex_);
    if (sink_) sink_(line);
    lines_.push_back(std::move(line));
}

void LogList::set_sink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    if (sink_)
        for (const std::string& line : lines_) sink_(line);
}

std::vector<std::string> LogList::snapshot() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogList::lines_since(size_t from) const {
    std::lock_guard lock(mutex_);
    if (from >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end()};
}

size_t LogList::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

void LogList::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace zentrio
