#pragma once
// How the TV view reads the loopback feed. Straight from its socket, one
// thread and no hand-off per datagram, when the socket's own buffer holds a
// long enough stretch of the stream to ride out a wait for the CPU (the live
// player never holds up its reading otherwise). At higher rates, or a rate
// not known yet, FFmpeg's reader thread moves the datagrams into its large
// FIFO as they come.
#include <cstdint>

namespace zentrio {

// The receive buffer asked of the system for the feed's socket.
inline constexpr int64_t kFeedSocketBufferBytes = 8 * 1024 * 1024;
// Well above the longest waits for a CPU seen on a busy desktop.
inline constexpr int64_t kFeedDirectMinHoldMs = 250;
// Where the system's cap on a socket's receive buffer can be read.
inline constexpr const char* kSocketBufferLimitFile = "/proc/sys/net/core/rmem_max";

// Whether the feed at rate_bps may be read straight from a socket whose
// buffer the system caps at limit_bytes (0 or less: unknown).
bool feed_read_direct(double rate_bps, int64_t limit_bytes);

// The cap read from `file`; 0 when it cannot be read.
int64_t socket_buffer_limit(const char* file = kSocketBufferLimitFile);

}  // namespace zentrio
