/*
 * Implements the emulated I2C chips and the bus that finds them by 7-bit address. The EEPROM keeps
 * one register pointer that writes and reads both move, wrapping at 256 bytes. A device attached
 * as behind the passthrough is found only while the gate set on the bus reports open, so with no
 * gate set it stays unreachable.
 */
#include "emulator/i2c_devices.h"

#include <algorithm>
#include <cstring>

namespace zentrio::emulator {

BoardEeprom::BoardEeprom(const std::string& serial) {
    // A small header, then the product fields; unused bytes read 0xFF.
    mem_.fill(0xFF);
    const char header[] = "KIRO";
    std::memcpy(mem_.data(), header, 4);
    mem_[4] = 0x01;
    // Nine serial characters fill bytes 53 to 61; a shorter serial is padded with spaces and a
    // longer one is cut.
    for (size_t i = 0; i < 9; ++i) mem_[53 + i] = i < serial.size() ? uint8_t(serial[i]) : ' ';
}

bool BoardEeprom::write(const uint8_t* bytes, size_t n) {
    // A single byte is not a full index and gets no acknowledge, but an empty write succeeds.
    if (n < 2) return n == 0;
    // The first two bytes form a big-endian index taken modulo 256, so index 0x0105 lands on byte
    // 5.
    pointer_ = ((size_t(bytes[0]) << 8) | bytes[1]) % mem_.size();
    for (size_t i = 2; i < n; ++i) {
        mem_[pointer_] = bytes[i];
        pointer_ = (pointer_ + 1) % mem_.size();
    }
    return true;
}

bool BoardEeprom::read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) {
    if (index_size > 0) {
        size_t p = 0;
        for (size_t i = 0; i < index_size; ++i) p = (p << 8) | index[i];
        pointer_ = p % mem_.size();
    }
    for (size_t i = 0; i < n; ++i) {
        out[i] = mem_[pointer_];
        pointer_ = (pointer_ + 1) % mem_.size();
    }
    return true;
}

bool TemperatureSensor::read(const uint8_t*, size_t, uint8_t* out, size_t n) {
    const uint8_t reg[2] = {0x1A, 0x80};  // 26.5 degrees C
    for (size_t i = 0; i < n; ++i) out[i] = reg[i % 2];
    return true;
}

void I2cBus::attach(uint8_t address7, std::shared_ptr<I2cDevice> device, bool behind_passthrough) {
    slots_[address7] = {std::move(device), behind_passthrough};
}

void I2cBus::detach(uint8_t address7) {
    slots_.erase(address7);
}

I2cDevice* I2cBus::find(uint8_t address7) const {
    const auto it = slots_.find(address7);
    if (it == slots_.end()) return nullptr;
    if (it->second.behind_passthrough && !(gate_ && gate_->gate_open())) return nullptr;
    return it->second.device.get();
}

}  // namespace zentrio::emulator
