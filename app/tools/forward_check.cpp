/*
 * Binds a UDP socket to a system-chosen loopback port and runs a thread that drains it. The thread
 * counts datagrams and bytes and checks the continuity counter of each 188-byte packet. If setup
 * fails, fd_ stays -1 and no thread is started. finish, and the destructor through it, stop and
 * join the thread.
 */
#include "app/tools/forward_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace zentrio {
namespace {

constexpr int kReceiveBuffer = 64 * 1024 * 1024;

}  // namespace

ForwardCheck::ForwardCheck() {
    // -1 marks a PID with no counter seen yet, so its first packet never counts as a break.
    for (int16_t& c : last_cc_) c = -1;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Above the system's cap when allowed (root), else up to it.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof kReceiveBuffer) != 0)
        (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    // The size actually granted is read back, since it can differ from the request.
    socklen_t len = sizeof buffer_bytes_;
    ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer_bytes_, &len);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Binding to port 0 lets the system choose the port, which getsockname reports.
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

ForwardCheck::~ForwardCheck() {
    finish(0);
    if (fd_ >= 0) ::close(fd_);
}

void ForwardCheck::finish(int drain_ms) {
    if (!thread_.joinable()) return;
    // The sleep comes before done_ is set, so the thread keeps reading what is queued for
    // drain_ms; the destructor passes 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(drain_ms));
    done_ = true;
    thread_.join();
}

void ForwardCheck::check(const uint8_t* d, size_t n) {
    for (size_t at = 0; at + 188 <= n; at += 188) {
        const uint8_t* p = d + at;
        if (p[0] != 0x47) continue;
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        if (pid == 0x1FFF || !(p[3] & 0x10)) continue;  // stuffing, or no payload
        const int cc = p[3] & 0x0F;
        // Discontinuity indicator: an adaptation field is present, its length is not zero, and the
        // flag bit is set.
        const bool discontinuity = (p[3] & 0x20) && p[4] > 0 && (p[5] & 0x80);
        const int last = last_cc_[pid];
        // A packet sent twice keeps its counter, which is allowed once.
        if (last >= 0 && !discontinuity && cc != ((last + 1) & 0x0F) && cc != last) ++breaks_;
        last_cc_[pid] = int16_t(cc);
    }
}

void ForwardCheck::run() {
    uint8_t d[2048];
    while (!done_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms timeout bounds how long a set done_ goes unnoticed.
        if (::poll(&p, 1, 50) <= 0) continue;
        for (;;) {
            // Non-blocking reads empty the queue after each wake-up; a datagram longer than 2048
            // bytes is truncated to the buffer.
            const ssize_t n = ::recv(fd_, d, sizeof d, MSG_DONTWAIT);
            if (n <= 0) break;
            ++datagrams_;
            bytes_ += uint64_t(n);
            check(d, size_t(n));
        }
    }
}

}  // namespace zentrio
