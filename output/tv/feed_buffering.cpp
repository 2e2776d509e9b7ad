#include "output/tv/feed_buffering.h"

#include <algorithm>
#include <fstream>

namespace zentrio {

bool feed_read_direct(double rate_bps, int64_t limit_bytes) {
    if (!(rate_bps > 0) || limit_bytes <= 0) return false;
    // The kernel doubles what it grants and charges each datagram more than
    // its payload; the granted size itself is a safe measure of the stream
    // bytes it holds.
    const double held_bytes = double(std::min(kFeedSocketBufferBytes, limit_bytes));
    return held_bytes * 8 / rate_bps * 1000 >= double(kFeedDirectMinHoldMs);
}

int64_t socket_buffer_limit(const char* file) {
    std::ifstream in(file);
    int64_t limit = 0;
    if (!(in >> limit) || limit < 0) return 0;
    return limit;
}

}  // namespace zentrio
