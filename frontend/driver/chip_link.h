#pragma once
// One chip on the bridge's I2C bus. Command chips (demodulator, terrestrial
// tuner) take a command and answer once CTS is set; register chips
// (satellite tuner, LNB supply) are written and read at an index.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frontend/driver_interface/bridge_io.h"

namespace zentrio::frontend {

// Time as the driver sees it: a millisecond clock and a way to wait.
struct DriverTiming {
    std::function<int64_t()> now_ms;
    std::function<void(int ms)> sleep_ms;
};

class ChipLink {
  public:
    ChipLink(uint8_t address8, int cts_timeout_ms)
        : address8_(address8), timeout_ms_(cts_timeout_ms) {}

    void attach(BridgeIo* bridge, const DriverTiming* timing) {
        bridge_ = bridge;
        timing_ = timing;
    }
    uint8_t address8() const { return address8_; }

    // Writes `command` and, when `response_length` > 0, polls the response
    // until CTS. 0, or a driver_error code. `response` holds what was read.
    int execute(std::span<const uint8_t> command, int response_length,
                std::vector<uint8_t>& response);
    int execute(std::span<const uint8_t> command, int response_length) {
        std::vector<uint8_t> unused;
        return execute(command, response_length, unused);
    }
    // SET_PROPERTY number value.
    int set_property(uint8_t set_command, uint16_t number, uint16_t value);

    // Register access.
    int write_registers(uint8_t first, std::span<const uint8_t> values);
    int read_registers(uint8_t first, int count, std::vector<uint8_t>& out);

  private:
    uint8_t address8_;
    int timeout_ms_;
    BridgeIo* bridge_ = nullptr;
    const DriverTiming* timing_ = nullptr;
};

}  // namespace zentrio::frontend
