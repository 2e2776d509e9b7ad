#pragma once
// The front-end chips of the emulated KIRO board as the driver reaches
// them over I2C: the demodulator and the terrestrial tuner answer the
// command protocol (command, poll until CTS, response), the satellite
// tuner and the LNB supply are register chips. They hold the chips' own
// settings and hand every question about the signal to the demodulator
// model.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "emulator/demod_model.h"
#include "emulator/i2c_devices.h"

namespace zentrio::emulator {

// Faults a test can give the demodulator.
struct DemodFaults {
    bool never_cts = false;  // responses never carry CTS
    bool error_bit = false;  // every command is refused
};

struct DemodIdentity {
    char revision = 'Z';  // the emulated part: it answers the diagnostic reads
    int part = 83;
    char rom_major = '0', rom_minor = '1';
};

class TerTunerChip final : public I2cDevice {
  public:
    explicit TerTunerChip(const DemodModel& model) : model_(model) {}
    bool write(const uint8_t* bytes, size_t n) override;
    bool read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) override;
    int64_t frequency_hz() const { return frequency_hz_; }
    void power_lost();

  private:
    const DemodModel& model_;
    std::vector<uint8_t> response_;
    std::map<uint16_t, uint16_t> properties_;
    int64_t frequency_hz_ = 0;
    bool powered_ = false;
};

class SatTunerChip final : public I2cDevice {
  public:
    bool write(const uint8_t* bytes, size_t n) override;
    bool read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) override;
    // The frequency the PLL registers select, kHz.
    int64_t frequency_khz() const;

  private:
    std::array<uint8_t, 0x40> regs_{};
    size_t pointer_ = 0;
};

class LnbChip final : public I2cDevice {
  public:
    explicit LnbChip(bool fault = false) : fault_(fault) {}
    bool write(const uint8_t* bytes, size_t n) override;
    bool read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) override;
    int volts() const;

  private:
    std::array<uint8_t, 8> regs_{};
    size_t pointer_ = 0;
    bool fault_;
};

class DemodChip final : public I2cDevice, public I2cGate {
  public:
    DemodChip(DemodModel& model, const TerTunerChip& ter, const SatTunerChip& sat,
              const LnbChip& lnb, DemodIdentity identity = {}, DemodFaults faults = {});
    bool write(const uint8_t* bytes, size_t n) override;
    bool read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) override;
    bool gate_open() const override { return gate_; }

    bool powered() const { return powered_; }
    void power_lost();
    int patch_lines() const { return patch_lines_; }
    int tone() const { return tone_; }

  private:
    void answer(std::vector<uint8_t> response);
    void refuse();
    bool execute(const uint8_t* c, size_t n);
    void status(int standard, int length);
    void diagnostic(const uint8_t* c, size_t n);
    int mode_standard() const;
    uint16_t property(uint16_t number) const;

    DemodModel& model_;
    const TerTunerChip& ter_;
    const SatTunerChip& sat_;
    const LnbChip& lnb_;
    DemodIdentity identity_;
    DemodFaults faults_;
    std::vector<uint8_t> response_;
    std::map<uint16_t, uint16_t> properties_;
    bool gate_ = false;
    bool powered_ = false;
    bool running_ = false;  // out of the boot loader
    int patch_lines_ = 0;
    int plp_ = -1;
    int tone_ = 0;
    frontend::Spectrum sweep_;
};

}  // namespace zentrio::emulator
