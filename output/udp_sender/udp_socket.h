#pragma once
// One UDP destination: a socket bound to a chosen local IPv4 address that
// sends every datagram to one remote address and port. Non-blocking: a
// datagram the system cannot take at once is refused, never waited for.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "output/udp_sender/block_sink.h"

namespace zentrio {

inline constexpr const char* kLoopbackAddress = "127.0.0.1";

// Dotted IPv4 text only ("a.b.c.d", each 0 to 255); false for anything
// else, so no name lookup ever happens behind the user's back.
bool parse_ipv4(const std::string& text, uint32_t* address_host_order = nullptr);

class UdpSocket final : public BlockSink {
  public:
    // Bound to local_ip (any port), sending to remote_ip:remote_port. Null
    // with a message when an address is not dotted IPv4 or the socket
    // cannot be made or bound.
    static std::unique_ptr<UdpSocket> open(const std::string& local_ip,
                                           const std::string& remote_ip, uint16_t remote_port,
                                           std::string* error);
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    size_t write(const uint8_t* data, size_t size) override;
    void write_blocks(const uint8_t* data, size_t size, size_t count, size_t* taken) override;
    std::string last_error() const override;

    const std::string& local_ip() const { return local_ip_; }
    const std::string& remote_ip() const { return remote_ip_; }
    uint16_t remote_port() const { return remote_port_; }
    // The local port the system chose.
    uint16_t local_port() const { return local_port_; }

  private:
    UdpSocket(int fd, std::string local_ip, std::string remote_ip, uint16_t remote_port,
              uint32_t remote_host_order, uint16_t local_port);
    int fd_;
    std::string local_ip_;
    std::string remote_ip_;
    uint16_t remote_port_;
    uint32_t remote_;
    uint16_t local_port_;
    std::atomic<int> last_errno_{0};
    // Sends `count` blocks as one segmented datagram: 0, or the error.
    int send_segmented(const uint8_t* data, size_t size, size_t count);
    // Until the system says it cannot segment for this destination.
    bool segmenting_ = true;
};

}  // namespace zentrio
