// Writes a whole buffer to a file descriptor, going on after a short write or a signal.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zentrio {

inline bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace zentrio
