#pragma once
// The front end of a receiver the program has no driver for: every request
// fails, so the start-up reports an error code and nothing is tuned.
#include "frontend/driver_interface/front_end_driver.h"

namespace zentrio {

class NoFrontEndDriver final : public frontend::FrontEndDriver {
  public:
    void attach_bridge(frontend::BridgeIo*) override {}
    int sw_init(const frontend::BoardConfig&) override { return -1; }
    int switch_to_standard(int, bool) override { return 0; }
    int current_standard() const override { return -1; }
    int lock_to_carrier(const frontend::LockRequest&) override { return 0; }
    int read_status(frontend::FrontEndStatus&) override { return 0; }
    int sat_voltage(int) override { return 0; }
    int sat_tone(int) override { return 0; }
    int select_plp(int) override { return 0; }
    int ter_auto_detect(int) override { return 0; }
    int sat_auto_detect(int) override { return 0; }
    int t2_lock_mode(int) override { return 0; }
    int ts_mode(int) override { return 0; }
    int tuner_i2c_passthrough(bool) override { return 0; }
    int channel_seek_init(const frontend::SeekRange&) override { return 0; }
    int channel_seek_next(frontend::SeekEntry&) override { return frontend::kSeekEnd; }
    int channel_seek_end() override { return 0; }
    void channel_seek_abort() override {}
    int read_mer(double&) override { return 0; }
    int read_cber(int&, int&) override { return 0; }
    int uncorrectable_count(bool) override { return 0; }
    int read_t2_fef(frontend::T2FefInfo&) override { return 0; }
    int read_plp_info(int, frontend::PlpInfo&) override { return 0; }
    int read_register(int) override { return 0; }
    int iq_capture_setup(int) override { return 0; }
    int read_iq_sample(int32_t&, int32_t&) override { return 0; }
    int read_echoes(frontend::EchoProfile&) override { return 0; }
    int read_equalizer(frontend::EqualizerProfile&) override { return 0; }
    int read_spectrum(bool, frontend::Spectrum&) override { return 0; }
    int sleep() override { return 0; }
};

// A USB stack that sees no device (libusb could not be started).
class NoUsbBackend final : public frontend::UsbBackend {
  public:
    std::vector<std::unique_ptr<frontend::UsbDevice>> enumerate() override { return {}; }
    void set_notice_handler(NoticeHandler) override {}
    void handle_events(int) override {}
};

}  // namespace zentrio
