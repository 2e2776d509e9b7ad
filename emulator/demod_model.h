#pragma once
// The signal on air as the emulated receiver's chips see it: acquisition
// against the channel plan with a negotiation time, what the demodulator
// measures of the tuned channel (lock, C/N, error rates, offsets, the
// modulation parameters), RF samples, and the transport stream handed to
// the controller's GPIF. The emulated chips translate their I2C commands
// into calls here; nothing else reaches it.
//
// The chips' calls run under the firmware's lock (shared with the board's
// controller); the TsSource calls run on the controller's stream path under
// a lock of their own, so the RF work of the chips (status, constellation,
// spectrum) never holds up the stream. The tuning side hands the stream side
// what it needs (the locked channel, the playout, the output switch) when it
// changes: at a tune, at lock, at a power loss.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "emulator/channel_plan.h"
#include "emulator/emulator_time.h"
#include "emulator/kiro_device.h"
#include "emulator/rf_samples.h"
#include "emulator/ts_playout.h"
#include "frontend/driver_interface/front_end_status.h"

namespace zentrio::emulator {

// What the chips are set to when the demodulator restarts its acquisition.
struct TuneParams {
    int standard = -1;       // driver standard code
    int64_t frequency = 0;   // Hz; kHz for DVB-S/S2
    int bandwidth_hz = 0;    // terrestrial
    int symbol_rate = 0;     // symbols per second
    int constellation = -1;  // cable: driver code, -1 automatic
    int t2_mode = 0;         // 0 any, 1 base, 2 lite
    int plp = -1;
    int lnb_volts = 0;  // 13 vertical, 18 horizontal
    int tone = 0;       // 22 kHz: high band
};

// The demodulator's measurements now.
struct Readout {
    const ChannelSpec* channel = nullptr;  // the channel the request matches
    // A channel whose carrier the demodulator sees at the tuned frequency,
    // even when the request does not match it (another symbol rate, the
    // other standard of the family, a few MHz off): what a seek looks for.
    const ChannelSpec* seen = nullptr;
    bool carrier = false;
    bool locked = false;
    double cn_db = 0;
    double ber = 0, per = 0, fer = 0;
    int freq_offset_khz = 0;
    int timing_offset_ppm = 0;
};

class DemodModel final : public TsSource {
  public:
    DemodModel(std::shared_ptr<const ChannelPlan> plan, EmulatorTime time,
               std::shared_ptr<std::recursive_mutex> mutex);

    void set_device(KiroDevice* device) { device_ = device; }

    // Starts an acquisition now.
    void tune(const TuneParams& params);
    Readout readout();
    // RF level the terrestrial tuner measures at `frequency_hz` (dBm).
    double level_at(int64_t frequency_hz) const;
    // Uncorrectable packets since the last call that reset the count.
    int uncorrectable(bool reset);
    // The demodulator's TS output is switched to its parallel port.
    void set_ts_output(bool on);

    bool mer_cber(double& mer_db, int& mantissa, int& exponent);
    bool fef(frontend::T2FefInfo& fef);
    bool plp_info(int index, frontend::PlpInfo& info);
    void iq_setup(int capture_point);
    IqPoint iq_sample();
    bool echoes(frontend::EchoProfile& echoes);
    frontend::EqualizerProfile equalizer();
    frontend::Spectrum spectrum(bool terrestrial);

    // TsSource: the stream path, never waiting for the firmware's lock.
    bool ts_active(int64_t now_us) override;
    double ts_rate_bps() override;
    void next_packet(uint8_t* out, int64_t emit_us) override;
    void skip_to(int64_t now_us) override;

    // Power removed or the demodulator put down: nothing is tuned.
    void power_lost();

    // The emulator's own view.
    const ChannelSpec* tuned_channel() const;
    bool signal_locked() const;
    // Why the last tuning failed ("" when it did not).
    std::string last_error() const;

  private:
    const ChannelSpec* match(const TuneParams& p) const;
    const ChannelSpec* visible(const TuneParams& p) const;
    void settle(int64_t now);
    bool locked_at(int64_t now) const;
    bool impairment_active(ImpairmentSpec::Kind kind, int64_t now,
                           const ImpairmentSpec** which = nullptr) const;
    // The stream side's own view, from what the tuning side handed it.
    bool stream_impairment(ImpairmentSpec::Kind kind, int64_t now,
                           const ImpairmentSpec** which = nullptr) const;
    // C/N now: the plan's, down to the edge of lock while transport
    // errors are on the timeline (the errors come from a failing signal).
    double cn_now(int64_t now) const;
    double cn_rel(int64_t now) const;
    // Loads the channel's capture for the stream side; false with last_error_.
    bool start_stream(const ChannelSpec& ch, int64_t origin_us);
    void untune();

    std::shared_ptr<const ChannelPlan> plan_;
    EmulatorTime time_;
    // The firmware's lock: every member below up to "Stream side".
    std::shared_ptr<std::recursive_mutex> mutex_;
    KiroDevice* device_ = nullptr;
    TuneParams params_;
    int iq_point_ = 6;

    // Acquisition.
    const ChannelSpec* channel_ = nullptr;
    const ChannelSpec* seen_ = nullptr;
    bool acquiring_ = false;
    bool locked_ = false;
    int64_t lock_started_us_ = 0;
    int64_t lock_origin_us_ = 0;  // time the lock was reached; impairment timeline origin
    std::string last_error_;

    std::mt19937 rng_{20260113};
    int iq_count_ = 0;

    // Stream side, under stream_mutex_ (taken after mutex_ when both are).
    mutable std::mutex stream_mutex_;
    bool ts_output_ = false;
    const ChannelSpec* stream_channel_ = nullptr;  // the locked channel
    int64_t stream_origin_us_ = 0;                 // its lock_origin_us_
    std::unique_ptr<TsPlayout> playout_;
    int64_t last_emit_us_ = 0;
    int64_t next_drop_us_ = 0;
    uint64_t error_packets_ = 0;
    std::mt19937 stream_rng_{20260114};
    // Counted by the stream, read and reset by the chips.
    std::atomic<int> uncorrs_{0};
};

}  // namespace zentrio::emulator
