#pragma once
// The front-end driver: one demodulator with its tuners and LNB supply,
// its I2C traffic carried by the USB bridge. Results follow the driver's
// habit: 0 (or the documented value) on success, -1 or an error code else.
#include <cstdint>
#include <functional>
#include <string>

#include "frontend/driver_interface/front_end_status.h"

namespace zentrio::frontend {

class BridgeIo;

// The board's fixed configuration: 8-bit I2C addresses of its chips.
struct BoardConfig {
    uint8_t demod_address = 0xC8;
    uint8_t ter_tuner_address = 0xC0;
    uint8_t sat_tuner_address = 0xC6;
    uint8_t lnb_address = 0x10;
    // LNBH25 DATA2 register as the board wires the chip.
    uint8_t lnb_data2 = 0x00;
    std::string name = "KIRO";
    // Folder the user puts demodulator firmware patches in; empty: the ROM.
    std::string firmware_folder;
};

// Driver console lines; `user` marks the ones the user must see (a
// missing firmware patch).
using DriverTrace = std::function<void(const std::string& line, bool user)>;

struct LockRequest {
    int standard = 0;
    int frequency = 0;  // Hz; kHz for DVB-S/S2
    int bandwidth_hz = 0;
    int stream = 0;
    int symbol_rate_bps = 0;
    int constellation = 0;
    int polarisation = 0;
    int band = 0;
    int data_slice = 0;
    int plp = 0;
    int t2_lock_mode = 0;
};

struct SeekRange {
    int range_start = 0;  // Hz; kHz for DVB-S/S2
    int range_stop = 0;
    int bandwidth_hz = 0;
    int step = 0;  // Hz (also for DVB-S/S2); 0: the channel's width
    int symbol_rate_min = 0, symbol_rate_max = 0;
    int min_rssi = 0, max_rssi = 0, min_snr = 0, max_snr = 0;
    // Called at the start of each step with its frequency (the seek's
    // unit), on the thread that runs the seek.
    std::function<void(int frequency)> progress;
};

// One channel found by the seek.
struct SeekEntry {
    int standard = 0;
    int frequency = 0;
    int bandwidth_hz = 0;
    int symbol_rate = 0;
    int constellation = 0;
    int stream = 0;
    int plp_id = 0;
    int t2_profile = 0;
    int polarisation = 0;
    int band = 0;
};

// Seek step results besides a negotiation time (> 1, in ms).
inline constexpr int kSeekFound = 1;
inline constexpr int kSeekEnd = 0;

class FrontEndDriver {
  public:
    virtual ~FrontEndDriver() = default;

    // I2C and control traffic go through this bridge (not owned).
    virtual void attach_bridge(BridgeIo* bridge) = 0;
    virtual void set_trace(DriverTrace trace) { (void)trace; }
    // Software initialisation with the board configuration; 0 on success.
    // No I2C traffic: the chips start with the first full switch.
    virtual int sw_init(const BoardConfig& config) = 0;
    // Non-zero on success; the context then keeps `code` as its standard.
    // full_init starts the chips (power-up, firmware patch, tuners).
    virtual int switch_to_standard(int code, bool full_init) = 0;
    virtual int current_standard() const = 0;
    // 1 locked; above 1 still negotiating (elapsed ms), call again; else failure.
    virtual int lock_to_carrier(const LockRequest& request) = 0;
    // Fills the record; the current standard follows a FEC-locked signal.
    virtual int read_status(FrontEndStatus& status) = 0;
    virtual int sat_voltage(int volts) = 0;  // 13 or 18
    virtual int sat_tone(int on) = 0;
    virtual int select_plp(int plp_id) = 0;  // -1 automatic
    virtual int ter_auto_detect(int on) = 0;
    virtual int sat_auto_detect(int on) = 0;
    virtual int t2_lock_mode(int mode) = 0;  // 0 any, 1 base, 2 lite
    // Transport-stream output; returns the mode now set (3: GPIF).
    virtual int ts_mode(int mode) = 0;
    // Demodulator's I2C pass-through to the terrestrial tuner.
    virtual int tuner_i2c_passthrough(bool open) = 0;

    virtual int channel_seek_init(const SeekRange& range) = 0;
    // kSeekFound with the entry filled, kSeekEnd, or a negotiation time.
    virtual int channel_seek_next(SeekEntry& found) = 0;
    virtual int channel_seek_end() = 0;
    virtual void channel_seek_abort() = 0;

    virtual int read_mer(double& mer_db) = 0;  // DVB-T/T2 only
    virtual int read_cber(int& mantissa, int& exponent) = 0;
    virtual int uncorrectable_count(bool reset) = 0;
    virtual int read_t2_fef(T2FefInfo& fef) = 0;
    virtual int read_plp_info(int plp_index, PlpInfo& info) = 0;
    // A property of the demodulator (GET_PROPERTY); negative on error.
    virtual int read_register(int address) = 0;

    virtual int iq_capture_setup(int capture_point) = 0;  // 2 DVB-T2, 6 others
    virtual int read_iq_sample(int32_t& i, int32_t& q) = 0;
    // 1 when valid (DVB-T/T2), 0 when not; negative: an error code
    // (driver_error::kUnavailable where the chip offers no such read).
    virtual int read_echoes(EchoProfile& echoes) = 0;
    // The tap count, 0 when not valid, negative on error as above.
    virtual int read_equalizer(EqualizerProfile& eq) = 0;
    virtual int read_spectrum(bool terrestrial, Spectrum& spectrum) = 0;

    // Standard 100: idle at program end.
    virtual int sleep() = 0;
};

}  // namespace zentrio::frontend
