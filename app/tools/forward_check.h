#pragma once
// The far end of a forwarding measurement: a loopback socket that takes
// every datagram, counts it and checks each PID's continuity counters, so
// a datagram lost on the way shows as a count short and a broken counter.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace zentrio {

class ForwardCheck {
  public:
    ForwardCheck();
    ~ForwardCheck();
    ForwardCheck(const ForwardCheck&) = delete;
    ForwardCheck& operator=(const ForwardCheck&) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }
    // The receive buffer the system granted, in bytes.
    int buffer_bytes() const { return buffer_bytes_; }
    uint64_t datagrams() const { return datagrams_.load(); }
    uint64_t bytes() const { return bytes_.load(); }
    // Payload packets whose counter did not follow the one before on their PID.
    uint64_t continuity_breaks() const { return breaks_.load(); }
    // Stops taking datagrams (what is queued is read first, up to `drain_ms`).
    void finish(int drain_ms = 500);

  private:
    void run();
    void check(const uint8_t* d, size_t n);

    int fd_ = -1;
    uint16_t port_ = 0;
    int buffer_bytes_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<uint64_t> datagrams_{0};
    std::atomic<uint64_t> bytes_{0};
    std::atomic<uint64_t> breaks_{0};
    int16_t last_cc_[8192];
    std::thread thread_;
};

}  // namespace zentrio
