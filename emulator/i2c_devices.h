#pragma once
// The chips on the receiver's I2C bus as the bridge firmware reaches them.
// A device that does not acknowledge makes the firmware stall the request.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zentrio::emulator {

class I2cDevice {
  public:
    virtual ~I2cDevice() = default;
    // Index bytes followed by data bytes, as one write. False: no acknowledge.
    virtual bool write(const uint8_t* bytes, size_t n) = 0;
    // Sets the register pointer from the index (if any), then reads n bytes.
    virtual bool read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) = 0;
};

// 24C-series board EEPROM with a 16-bit index; the serial number sits at
// index 53 to 61.
class BoardEeprom final : public I2cDevice {
  public:
    explicit BoardEeprom(const std::string& serial = "ZNT000142");
    bool write(const uint8_t* bytes, size_t n) override;
    bool read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) override;
    const std::array<uint8_t, 256>& contents() const { return mem_; }

  private:
    std::array<uint8_t, 256> mem_{};
    size_t pointer_ = 0;
};

// Temperature sensor: two bytes of the temperature register.
class TemperatureSensor final : public I2cDevice {
  public:
    bool write(const uint8_t*, size_t) override { return true; }
    bool read(const uint8_t*, size_t, uint8_t* out, size_t n) override;
};

// What decides whether the devices behind the demodulator's I2C gate
// (the terrestrial tuner) are reachable.
class I2cGate {
  public:
    virtual ~I2cGate() = default;
    virtual bool gate_open() const = 0;
};

// Addresses in the 7-bit form.
class I2cBus {
  public:
    void attach(uint8_t address7, std::shared_ptr<I2cDevice> device, bool behind_passthrough);
    void detach(uint8_t address7);
    void set_gate(const I2cGate* gate) { gate_ = gate; }
    I2cDevice* find(uint8_t address7) const;

  private:
    struct Slot {
        std::shared_ptr<I2cDevice> device;
        bool behind_passthrough = false;
    };
    std::map<uint8_t, Slot> slots_;
    const I2cGate* gate_ = nullptr;
};

}  // namespace zentrio::emulator
