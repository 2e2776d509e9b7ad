/*
 * Carries commands and register accesses for one chip over the bridge's I2C calls, using the 7-bit
 * address derived from the stored 8-bit one. Command chips are written and then read back in full
 * until the first response byte carries CTS, bounded by the link's timeout and a poll count.
 * Register chips are accessed at a one-byte index with no polling. Before attach, every call
 * reports kNotInitialised.
 */
#include "frontend/driver/chip_link.h"

#include "frontend/driver/chip_protocol.h"
#include "frontend/driver_interface/driver_errors.h"

namespace zentrio::frontend {
namespace {

constexpr int kPollMs = 1;
// A clock that does not move must not keep the loop going for ever.
constexpr int kMaxPolls = 2000;

}  // namespace

int ChipLink::execute(std::span<const uint8_t> command, int response_length,
                      std::vector<uint8_t>& response) {
    response.clear();
    if (!bridge_ || !timing_) return driver_error::kNotInitialised;
    // The 8-bit address shifted right: 0xC8 becomes 0x64.
    const uint8_t address7 = uint8_t(address8_ >> 1);
    if (!command.empty() &&
        bridge_->write_i2c(address7, 0, nullptr, int(command.size()), command.data()) != 0)
        return driver_error::kNoAcknowledge;
    // A zero or negative response length is a write-only command: it succeeds right after the
    // write, leaving response empty.
    if (response_length <= 0) return 0;
    response.assign(size_t(response_length), 0);
    const int64_t start = timing_->now_ms();
    for (int polls = 0;; ++polls) {
        if (bridge_->read_i2c(address7, 0, nullptr, response_length, response.data()) != 0)
            return driver_error::kNoAcknowledge;
        // A failed read ends polling at once; the error bit is looked at only after CTS is set.
        if (response[0] & chip::kCts) break;
        if (polls >= kMaxPolls || timing_->now_ms() - start >= timeout_ms_)
            return driver_error::kNoCts;
        timing_->sleep_ms(kPollMs);
    }
    return (response[0] & chip::kError) ? driver_error::kChipError : 0;
}

int ChipLink::set_property(uint8_t set_command, uint16_t number, uint16_t value) {
    // Number and value go out low byte first; the four-byte reply is only checked for CTS and the
    // error bit.
    const uint8_t cmd[] = {set_command,          0x00,           uint8_t(number),
                           uint8_t(number >> 8), uint8_t(value), uint8_t(value >> 8)};
    return execute(cmd, 4);
}

int ChipLink::write_registers(uint8_t first, std::span<const uint8_t> values) {
    if (!bridge_) return driver_error::kNotInitialised;
    return bridge_->write_i2c(uint8_t(address8_ >> 1), 1, &first, int(values.size()),
                              values.data()) == 0
               ? 0
               : driver_error::kNoAcknowledge;
}

int ChipLink::read_registers(uint8_t first, int count, std::vector<uint8_t>& out) {
    // out is sized and zeroed before the bridge check, so on any failure it holds count zeros.
    out.assign(size_t(count), 0);
    if (!bridge_) return driver_error::kNotInitialised;
    return bridge_->read_i2c(uint8_t(address8_ >> 1), 1, &first, count, out.data()) == 0
               ? 0
               : driver_error::kNoAcknowledge;
}

}  // namespace zentrio::frontend
