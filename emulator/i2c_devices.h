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

// Any chip that answers with fixed register contents (tuners, LNB supply).
class SimpleChip final : public I2cDevice {
public:
    explicit SimpleChip(uint8_t id) : id_(id) {}
    bool write(const uint8_t*, size_t) override { return true; }
    bool read(const uint8_t*, size_t, uint8_t* out, size_t n) override;

private:
    uint8_t id_;
};

// The demodulator: answers a status byte and holds the pass-through switch
// to the terrestrial tuner (command 0xC0 0x0D, then 1 open or 0 closed).
class DemodulatorChip final : public I2cDevice {
public:
    bool write(const uint8_t* bytes, size_t n) override;
    bool read(const uint8_t*, size_t, uint8_t* out, size_t n) override;
    bool passthrough_open() const { return passthrough_; }

private:
    bool passthrough_ = false;
};

inline constexpr uint8_t kPassthroughCommand = 0xC0;
inline constexpr uint8_t kPassthroughSubcode = 0x0D;

// Addresses in the 7-bit form.
class I2cBus {
public:
    void attach(uint8_t address7, std::shared_ptr<I2cDevice> device, bool behind_passthrough);
    void detach(uint8_t address7);
    void set_passthrough_gate(const DemodulatorChip* demod) { gate_ = demod; }
    I2cDevice* find(uint8_t address7) const;

private:
    struct Slot {
        std::shared_ptr<I2cDevice> device;
        bool behind_passthrough = false;
    };
    std::map<uint8_t, Slot> slots_;
    const DemodulatorChip* gate_ = nullptr;
};

}  // namespace zentrio::emulator
