#pragma once
// A front-end driver for tests: every operation mockable; `locked_driver`
// presets one that tunes, locks and switches the output as asked.
#include <gmock/gmock.h>

#include "frontend/driver_interface/front_end_driver.h"

namespace zentrio::frontend::fakes {

// Every mocked method is marked override, so a signature that drifts from the interface stops this
// from compiling until it is mirrored here.
class MockDriver : public FrontEndDriver {
  public:
    MOCK_METHOD(void, attach_bridge, (BridgeIo*), (override));
    MOCK_METHOD(int, sw_init, (const BoardConfig&), (override));
    MOCK_METHOD(int, switch_to_standard, (int, bool), (override));
    MOCK_METHOD(int, current_standard, (), (const, override));
    MOCK_METHOD(int, lock_to_carrier, (const LockRequest&), (override));
    MOCK_METHOD(int, read_status, (FrontEndStatus&), (override));
    MOCK_METHOD(int, sat_voltage, (int), (override));
    MOCK_METHOD(int, sat_tone, (int), (override));
    MOCK_METHOD(int, select_plp, (int), (override));
    MOCK_METHOD(int, ter_auto_detect, (int), (override));
    MOCK_METHOD(int, sat_auto_detect, (int), (override));
    MOCK_METHOD(int, t2_lock_mode, (int), (override));
    MOCK_METHOD(int, ts_mode, (int), (override));
    MOCK_METHOD(int, tuner_i2c_passthrough, (bool), (override));
    MOCK_METHOD(int, channel_seek_init, (const SeekRange&), (override));
    MOCK_METHOD(int, channel_seek_next, (SeekEntry&), (override));
    MOCK_METHOD(int, channel_seek_end, (), (override));
    MOCK_METHOD(void, channel_seek_abort, (), (override));
    MOCK_METHOD(int, read_mer, (double&), (override));
    MOCK_METHOD(int, read_cber, (int&, int&), (override));
    MOCK_METHOD(int, uncorrectable_count, (bool), (override));
    MOCK_METHOD(int, read_t2_fef, (T2FefInfo&), (override));
    MOCK_METHOD(int, read_plp_info, (int, PlpInfo&), (override));
    MOCK_METHOD(int, read_register, (int), (override));
    MOCK_METHOD(int, iq_capture_setup, (int), (override));
    MOCK_METHOD(int, read_iq_sample, (int32_t&, int32_t&), (override));
    MOCK_METHOD(int, read_echoes, (EchoProfile&), (override));
    MOCK_METHOD(int, read_equalizer, (EqualizerProfile&), (override));
    MOCK_METHOD(int, read_spectrum, (bool, Spectrum&), (override));
    MOCK_METHOD(int, sleep, (), (override));
};

// Tunes and locks at once; the status read reports `status`.
inline void locked_driver(MockDriver& d, const FrontEndStatus& status) {
    using ::testing::_;
    using ::testing::Return;
    // Answering 1 to both the standard switch and the lock is what the window tests treat as
    // success.
    ON_CALL(d, switch_to_standard(_, _)).WillByDefault(Return(1));
    ON_CALL(d, lock_to_carrier(_)).WillByDefault(Return(1));
    // Echoes the requested mode back, which the window takes as the output being switched; an
    // answer of 0 gives a GPIF error.
    ON_CALL(d, ts_mode(_)).WillByDefault([](int mode) { return mode; });
    // Copies the captured status into the caller's struct and reports 0.
    ON_CALL(d, read_status(_)).WillByDefault([status](FrontEndStatus& out) {
        out = status;
        return 0;
    });
}

}  // namespace zentrio::frontend::fakes
