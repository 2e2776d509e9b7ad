#include "output/udp_sender/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zentrio {
namespace {

// Room for a few milliseconds of a fast stream between two runs of the
// system's network stack.
constexpr int kSendBufferBytes = 4 * 1024 * 1024;

// The most one segmented send may carry: an IPv4 datagram's payload, and
// the segments the system takes at a time.
constexpr size_t kMaxSegmentedBytes = 65'507;
constexpr size_t kMaxSegments = 64;

// What says that this route or device cannot segment at all, as opposed to
// a refusal of this one send.
bool cannot_segment(int e) {
    return e == EIO || e == EINVAL || e == ENOPROTOOPT || e == EOPNOTSUPP;
}

sockaddr_in make_address(uint32_t host_order, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host_order);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

bool parse_ipv4(const std::string& text, uint32_t* out) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    if (out) *out = ntohl(a.s_addr);
    return true;
}

std::unique_ptr<UdpSocket> UdpSocket::open(const std::string& local_ip,
                                           const std::string& remote_ip, uint16_t remote_port,
                                           std::string* error) {
    uint32_t local = 0, remote = 0;
    if (!parse_ipv4(local_ip, &local)) {
        if (error) *error = "'" + local_ip + "' is not an IPv4 address";
        return nullptr;
    }
    if (!parse_ipv4(remote_ip, &remote)) {
        if (error) *error = "'" + remote_ip + "' is not an IPv4 address";
        return nullptr;
    }
    if (remote_port == 0) {
        if (error) *error = "port 0 cannot be sent to";
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("cannot make a UDP socket: ") + std::strerror(errno);
        return nullptr;
    }
    // Best effort: the system caps it at its own maximum.
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    // A multicast group is reached through the chosen adapter.
    if ((remote >> 28) == 0xE) {
        in_addr via{};
        via.s_addr = htonl(local);
        (void)::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
    }
    sockaddr_in bound = make_address(local, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        if (error) *error = "cannot bind to " + local_ip + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    socklen_t len = sizeof bound;
    (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    return std::unique_ptr<UdpSocket>(
        new UdpSocket(fd, local_ip, remote_ip, remote_port, remote, ntohs(bound.sin_port)));
}

UdpSocket::UdpSocket(int fd, std::string local_ip, std::string remote_ip, uint16_t remote_port,
                     uint32_t remote_host_order, uint16_t local_port)
    : fd_(fd),
      local_ip_(std::move(local_ip)),
      remote_ip_(std::move(remote_ip)),
      remote_port_(remote_port),
      remote_(remote_host_order),
      local_port_(local_port) {}

UdpSocket::~UdpSocket() {
    ::close(fd_);
}

size_t UdpSocket::write(const uint8_t* data, size_t size) {
    // Not connected: a destination without a listener (a player not yet
    // started) makes no error to trip over on the next datagram.
    const sockaddr_in to = make_address(remote_, remote_port_);
    const ssize_t n =
        ::sendto(fd_, data, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n == ssize_t(size)) return size;
    last_errno_.store(n < 0 ? errno : EMSGSIZE, std::memory_order_relaxed);
    return 0;
}

int UdpSocket::send_segmented(const uint8_t* data, size_t size, size_t count) {
    sockaddr_in to = make_address(remote_, remote_port_);
    iovec iov{const_cast<uint8_t*>(data), size * count};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_UDP;
    c->cmsg_type = UDP_SEGMENT;
    c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    const auto segment = uint16_t(size);
    std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
    const ssize_t n = ::sendmsg(fd_, &msg, MSG_DONTWAIT);
    if (n == ssize_t(size * count)) return 0;
    return n < 0 ? errno : EMSGSIZE;
}

void UdpSocket::write_blocks(const uint8_t* data, size_t size, size_t count, size_t* taken) {
    size_t i = 0;
    // One send for the lot, cut into datagrams of `size` by the system: the
    // receiver finds them all queued at once and wakes once, where it woke
    // for each of a few datagrams sent one after the other.
    const size_t most = size > 0 ? std::min(kMaxSegments, kMaxSegmentedBytes / size) : 0;
    while (segmenting_ && most >= 2 && count - i >= 2) {
        const size_t n = std::min(count - i, most);
        const int e = send_segmented(data + i * size, size, n);
        if (e != 0 && cannot_segment(e)) {
            // A datagram at a time from here on; these go that way now.
            segmenting_ = false;
            break;
        }
        if (e != 0) last_errno_.store(e, std::memory_order_relaxed);
        for (size_t j = 0; j < n; ++j) taken[i + j] = e == 0 ? size : 0;
        i += n;
    }
    constexpr size_t kMaxMessages = 64;
    sockaddr_in to = make_address(remote_, remote_port_);
    std::array<iovec, kMaxMessages> iov{};
    std::array<mmsghdr, kMaxMessages> msgs{};
    while (i < count) {
        const size_t n = std::min(count - i, kMaxMessages);
        for (size_t j = 0; j < n; ++j) {
            iov[j] = {const_cast<uint8_t*>(data + (i + j) * size), size};
            msgs[j] = {};
            msgs[j].msg_hdr.msg_name = &to;
            msgs[j].msg_hdr.msg_namelen = sizeof to;
            msgs[j].msg_hdr.msg_iov = &iov[j];
            msgs[j].msg_hdr.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(fd_, msgs.data(), unsigned(n), MSG_DONTWAIT);
        if (sent <= 0) {
            // The first datagram was refused: it counts as not sent, and
            // the ones after it go in the next call.
            last_errno_.store(sent < 0 ? errno : EAGAIN, std::memory_order_relaxed);
            taken[i++] = 0;
            continue;
        }
        for (size_t j = 0; j < size_t(sent); ++j) {
            taken[i + j] = msgs[j].msg_len == size ? size : 0;
            if (msgs[j].msg_len != size) last_errno_.store(EMSGSIZE, std::memory_order_relaxed);
        }
        // Fewer sent than asked: the next one failed, and the next call
        // starts with it and reports why.
        i += size_t(sent);
    }
}

std::string UdpSocket::last_error() const {
    const int e = last_errno_.load(std::memory_order_relaxed);
    return e == 0 ? std::string() : std::string(std::strerror(e));
}

}  // namespace zentrio
