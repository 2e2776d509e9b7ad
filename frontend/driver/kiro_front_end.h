#pragma once
// The front-end driver of the KIRO board: the Si2183 demodulator, the
// Si2151 terrestrial/cable tuner behind the demodulator's I2C gate, the
// AV2018 satellite tuner and the LNBH25 LNB supply, all reached through
// the USB bridge's I2C entry points. The command bytes and where each fact
// comes from: docs/front-end.md.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/driver/chip_link.h"
#include "frontend/driver_interface/front_end_driver.h"

namespace zentrio::frontend {

struct ChipIdentity {
    char revision = 0;
    int part = 0;
    char rom_major = 0, rom_minor = 0;
};

// The steady clock and real sleeps.
DriverTiming real_driver_timing();

class KiroFrontEnd final : public FrontEndDriver {
  public:
    explicit KiroFrontEnd(DriverTiming timing);

    void attach_bridge(BridgeIo* bridge) override;
    void set_trace(DriverTrace trace) override {
        std::lock_guard guard(mutex_);
        trace_ = std::move(trace);
    }
    int sw_init(const BoardConfig& config) override;
    int switch_to_standard(int code, bool full_init) override;
    int current_standard() const override {
        std::lock_guard guard(mutex_);
        return standard_;
    }
    int lock_to_carrier(const LockRequest& request) override;
    int read_status(FrontEndStatus& status) override;
    int sat_voltage(int volts) override;
    int sat_tone(int on) override;
    int select_plp(int plp_id) override;
    int ter_auto_detect(int on) override;
    int sat_auto_detect(int on) override;
    int t2_lock_mode(int mode) override;
    int ts_mode(int mode) override;
    int tuner_i2c_passthrough(bool open) override;
    int channel_seek_init(const SeekRange& range) override;
    int channel_seek_next(SeekEntry& found) override;
    int channel_seek_end() override;
    void channel_seek_abort() override { seek_abort_ = true; }
    int read_mer(double& mer_db) override;
    int read_cber(int& mantissa, int& exponent) override;
    int uncorrectable_count(bool reset) override;
    int read_t2_fef(T2FefInfo& fef) override;
    int read_plp_info(int plp_index, PlpInfo& info) override;
    int read_register(int address) override;
    int iq_capture_setup(int capture_point) override;
    int read_iq_sample(int32_t& i, int32_t& q) override;
    int read_echoes(EchoProfile& echoes) override;
    int read_equalizer(EqualizerProfile& eq) override;
    int read_spectrum(bool terrestrial, Spectrum& spectrum) override;
    int sleep() override;

    ChipIdentity demod_identity() const {
        std::lock_guard guard(mutex_);
        return demod_id_;
    }
    // The demodulator answers the diagnostic reads (the emulated part).
    bool diagnostics() const;

  private:
    int start_chips();
    int load_firmware();
    int start_ter_tuner();
    int start_sat_tuner();
    int set_mode(int standard, int bandwidth_hz);
    int program_tuner(const LockRequest& r);
    int start_acquisition(const LockRequest& r, int standard);
    // Status flags of the demodulator for `standard`; negative on error.
    int status_flags(int standard, std::vector<uint8_t>& response);
    int read_rssi(int standard, int& rssi_dbm);
    int diag(std::vector<uint8_t> command, int length, std::vector<uint8_t>& response);
    int poll_uncorrectable();
    int spectrum_by_stepping(Spectrum& spectrum);
    enum class SeekTry { Nothing, Carrier, Locked, Aborted };
    SeekTry seek_try(std::unique_lock<std::recursive_mutex>& guard, LockRequest& r);
    // Where the carrier the demodulator sees lies from the tuned frequency
    // (kHz), when the demodulator can tell.
    std::optional<int> carrier_offset_khz();
    std::vector<int> seek_rates(int family) const;
    void trace(const std::string& line, bool user = false) const;
    int64_t now_ms() const { return timing_.now_ms(); }

    // Every operation holds it; waits inside a negotiation do not.
    mutable std::recursive_mutex mutex_;
    DriverTiming timing_;
    DriverTrace trace_;
    BridgeIo* bridge_ = nullptr;
    BoardConfig board_;
    ChipLink demod_;
    ChipLink ter_tuner_;
    ChipLink sat_tuner_;
    ChipLink lnb_;
    ChipIdentity demod_id_;
    bool configured_ = false;
    bool powered_ = false;
    int standard_ = -1;
    int mode_standard_ = -1;  // standard the demodulator is set to now
    int ter_auto_ = 0, sat_auto_ = 0, t2_mode_ = 0, plp_ = -1, ts_mode_ = 0;
    int volts_ = 0, tone_ = 0;
    uint64_t uncorrectable_ = 0;

    // Negotiation of the current lock request.
    LockRequest request_{};
    bool have_request_ = false;
    bool negotiating_ = false;
    bool tried_alternative_ = false;
    int64_t started_ms_ = 0;
    int last_flags_ = 0;

    // Seek by stepping the tuner.
    SeekRange seek_{};
    int64_t seek_frequency_ = 0;
    int64_t seek_last_found_ = -1;
    bool seek_active_ = false;
    std::atomic<bool> seek_abort_{false};
};

}  // namespace zentrio::frontend
