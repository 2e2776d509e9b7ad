#pragma once
// The demodulator of the virtual receiver as its front-end driver sees it:
// tuning against the channel plan with a negotiation time, the status
// record, RF samples and the transport stream handed to the controller's
// GPIF. Values follow the tuned channel's level, C/N and echo profile.
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "emulator/channel_plan.h"
#include "emulator/emulator_time.h"
#include "emulator/kiro_device.h"
#include "emulator/ts_playout.h"
#include "frontend/driver_interface/bridge_io.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/driver_interface/front_end_driver.h"

namespace zentrio::emulator {

struct DemodOptions {
    bool fail_board_config = false;
    int search_timeout_ms = 1500;  // time spent before giving up on an empty frequency
};

class DemodModel final : public frontend::FrontEndDriver, public TsSource {
public:
    DemodModel(std::shared_ptr<const ChannelPlan> plan, KiroDevice& device, EmulatorTime time,
               std::shared_ptr<std::recursive_mutex> mutex, DemodOptions options = {});

    // FrontEndDriver
    void attach_bridge(frontend::BridgeIo* bridge) override;
    int sw_init(const frontend::BoardConfig& config) override;
    int switch_to_standard(int code, bool full_init) override;
    int current_standard() const override;
    int lock_to_carrier(const frontend::LockRequest& request) override;
    int read_status(frontend::FrontEndStatus& status) override;
    int sat_voltage(int volts) override;
    int sat_tone(int on) override;
    int select_plp(int plp_id) override;
    int ter_auto_detect(int on) override;
    int sat_auto_detect(int on) override;
    int t2_lock_mode(int mode) override;
    int ts_mode(int mode) override;
    int tuner_i2c_passthrough(bool open) override;
    int channel_seek_init(const frontend::SeekRange& range) override;
    int channel_seek_next(frontend::SeekEntry& found) override;
    int channel_seek_end() override;
    void channel_seek_abort() override;
    int read_mer(double& mer_db) override;
    int read_cber(int& mantissa, int& exponent) override;
    int uncorrectable_count(bool reset) override;
    int read_t2_fef(frontend::T2FefInfo& fef) override;
    int read_plp_info(int plp_index, frontend::PlpInfo& info) override;
    int read_register(int address) override;
    int iq_capture_setup(int capture_point) override;
    int read_iq_sample(int32_t& i, int32_t& q) override;
    int read_echoes(frontend::EchoProfile& echoes) override;
    int read_equalizer(frontend::EqualizerProfile& eq) override;
    int read_spectrum(bool terrestrial, frontend::Spectrum& spectrum) override;
    int sleep() override;

    // TsSource
    bool ts_active(int64_t now_us) override;
    double ts_rate_bps() override;
    void next_packet(uint8_t* out, int64_t emit_us) override;
    void skip_to(int64_t now_us) override;

    // The receiver was unplugged: everything starts again at the next start-up.
    void power_lost();

    // The emulator's own view.
    const ChannelSpec* tuned_channel() const;
    bool signal_locked() const;
    // Why the last tuning failed ("" when it did not).
    std::string last_error() const;

private:
    const ChannelSpec* match(const frontend::LockRequest& r) const;
    bool family_ok(int channel_standard, int wanted) const;
    bool locked_at(int64_t now) const;
    double seconds_since_lock(int64_t now) const;
    bool impairment_active(ImpairmentSpec::Kind kind, int64_t now,
                           const ImpairmentSpec** which = nullptr) const;
    double cn_rel() const;
    bool start_stream(const ChannelSpec& ch);
    void untune();

    std::shared_ptr<const ChannelPlan> plan_;
    KiroDevice& device_;
    EmulatorTime time_;
    std::shared_ptr<std::recursive_mutex> mutex_;
    DemodOptions options_;
    frontend::BridgeIo* bridge_ = nullptr;
    frontend::BoardConfig board_;
    bool initialised_ = false;
    int standard_ = frontend::standard::kDvbT2;
    int voltage_ = 0, tone_ = 0, plp_ = -1, ter_auto_ = 0, sat_auto_ = 0, t2_mode_ = 0;
    int ts_mode_ = 0;
    int iq_point_ = 6;

    // Tuning.
    frontend::LockRequest request_;
    const ChannelSpec* channel_ = nullptr;
    bool negotiating_ = false;
    bool locked_ = false;
    int64_t lock_started_us_ = 0;
    int64_t lock_origin_us_ = 0;  // time the lock was reached; impairment timeline origin
    std::string last_error_;

    // Stream.
    std::unique_ptr<TsPlayout> playout_;
    int64_t last_emit_us_ = 0;
    int64_t next_drop_us_ = 0;
    uint64_t error_packets_ = 0;
    int uncorrs_ = 0;

    // Seek.
    std::vector<const ChannelSpec*> seek_list_;
    size_t seek_next_ = 0;
    bool seek_active_ = false;
    bool seek_abort_ = false;

    std::mt19937 rng_{20260113};
    int iq_count_ = 0;
};

}  // namespace zentrio::emulator
