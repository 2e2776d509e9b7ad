#pragma once
// The front-end driver on an emulated receiver whose plan has one channel
// of each standard, on a manual clock, with the bridge requests rendered as
// I2C transactions for golden traces.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log_list.h"
#include "emulator/emulated_receiver.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/usb/receiver.h"
#include "tests/emulator/plan_text.h"

namespace zentrio::test {

inline const std::string kEveryStandardPlan = R"(
[T]
Standard = DVB-T
Frequency = 498000
Constellation = QAM64
CodeRate = 2/3
LockTime = 300
Level = -60
CN = 22
Stream = tsduck/test-026.ts

[T2]
Standard = DVB-T2
Frequency = 482000
Constellation = QAM256
CodeRate = 2/3
LockTime = 400
Level = -42
CN = 29.5
Stream = tsduck/test-026.ts

[C]
Standard = DVB-C
Frequency = 346000
SymbolRate = 6900000
Constellation = QAM256
Level = -38
CN = 36
Stream = tsduck/test-025.ts

[S]
Standard = DVB-S
Frequency = 1200000
SymbolRate = 27500000
Constellation = QPSK
CodeRate = 3/4
Polarisation = H
Band = Low
Level = -40
CN = 11
Stream = tsduck/test-011.ts

[S2]
Standard = DVB-S2
Frequency = 997000
SymbolRate = 22000000
Polarisation = V
Band = High
Constellation = 8PSK
CodeRate = 2/3
Level = -35
CN = 12.5
Stream = tsduck/test-011.ts
)";

struct DriverRig {
    explicit DriverRig(emulator::EmulatedReceiverOptions options = {})
        : time(emulator::EmulatorTime::manual(clock)), driver(emulator::driver_timing(time)) {
        auto plan = std::make_shared<emulator::ChannelPlan>();
        std::string error;
        parse_plan(kEveryStandardPlan, *plan, &error, streams());
        receiver = std::make_unique<emulator::EmulatedReceiver>(plan, time, std::move(options));
        receiver->backend().handle_events(0);
        rx = std::make_unique<frontend::ReceiverContext>(receiver->backend(), log, &driver);
        rx->sleep_ms = [this](int ms) { clock.advance_ms(ms); };
    }
    // Open, front-end start and the chips started on DVB-T2.
    bool start() {
        rx->usb_status = frontend::open_receiver(*rx);
        rx->frontend_status = frontend::init_front_end(*rx);
        return rx->usb_status == 0 && rx->frontend_status == 0 &&
               driver.switch_to_standard(frontend::standard::kDvbT2, true) == 1;
    }
    // The bridge requests since the last call, one I2C transaction or
    // vendor request a line: "W C8 c0 06 ..." for a write, "R C8 13" for a
    // read of 13 bytes ("R C6 @0b 1" with an index), "V cc 0001 0000" else.
    // Data stages of reads are answers, not requests: left out.
    std::vector<std::string> trace();

    ManualClock clock;
    emulator::EmulatorTime time;
    std::unique_ptr<emulator::EmulatedReceiver> receiver;
    frontend::KiroFrontEnd driver;
    LogList log;
    std::unique_ptr<frontend::ReceiverContext> rx;
};

inline std::string hex2(unsigned v) {
    static const char* d = "0123456789abcdef";
    return {d[(v >> 4) & 15], d[v & 15]};
}

inline std::vector<std::string> DriverRig::trace() {
    std::vector<std::string> out;
    for (const emulator::ControlRecord& r : receiver->device().requests()) {
        const auto& d = r.data;
        std::string line;
        if (r.request == 0xDB && d.size() >= 2) {
            line = "W " + hex2(unsigned(d[0]) << 1) + ":";
            for (size_t i = 2; i < d.size(); ++i) line += " " + hex2(d[i]);
        } else if ((r.request == 0xDC || r.request == 0xD8) && d.size() >= 4) {
            line = "R " + hex2(unsigned(d[0]) << 1);
            if (d[3] > 0) {
                line += " @";
                for (size_t i = 4; i < d.size(); ++i) line += hex2(d[i]);
            }
            line += " " + std::to_string(d[1] << 8 | d[2]);
        } else if (r.request == 0xDD || r.request == 0xCB) {
            continue;
        } else {
            line = "V " + hex2(r.request) + " " + hex2(r.value >> 8) + hex2(r.value) + " " +
                   hex2(r.index >> 8) + hex2(r.index);
        }
        if (!r.ok) line += " (failed)";
        out.push_back(line);
    }
    receiver->device().clear_requests();
    return out;
}

}  // namespace zentrio::test
