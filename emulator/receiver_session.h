#pragma once
// One emulated receiver made ready to stream, for programs without the
// configuration window: "PLAN#CHANNEL" opens the plan, opens the receiver
// as the program does at start-up, tunes the channel through the driver,
// waits for lock and switches the stream output on.
#include <memory>
#include <string>

#include "analysis/usb_reader/bulk_in_endpoint.h"
#include "emulator/emulated_receiver.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/usb/receiver.h"

namespace zentrio {
class LogList;
}

namespace zentrio::emulator {

struct SessionOptions {
    // Endpoint packets per transfer; 0: sized by the stream's rate.
    int packets_per_transfer = 0;
    int lock_timeout_ms = 10'000;
    // Wait after lock before the status read, as the tuning dialog does.
    int settle_ms = 1000;
    // Null: real time.
    const EmulatorTime* time = nullptr;
    EmulatedReceiverOptions receiver;
};

// What a report says about the receiver.
struct ReceiverFacts {
    int usb_status = -1;
    int frontend_status = -1;
    std::string device_description;
    std::string board_serial;
    std::string channel;  // section name in the plan
    bool locked = false;
    // Packets the receiver's FIFO lost while no read was in flight (the
    // host too slow to collect them), since the session opened.
    uint64_t fifo_dropped_packets = 0;
    frontend::FrontEndStatus status;
};

class ReceiverSession {
  public:
    // Null with a message when the plan, the channel, the receiver or the
    // tuning fails. Diagnostic lines of the open go to `log`.
    static std::unique_ptr<ReceiverSession> open(const std::string& plan_and_channel, LogList& log,
                                                 std::string* error, SessionOptions options = {});
    ~ReceiverSession();

    BulkInEndpoint& endpoint() { return *endpoint_; }
    // 0: the reader sizes transfers by the stream's rate.
    int packets_per_transfer() const { return packets_per_transfer_; }
    // Reads the front-end status now.
    ReceiverFacts facts();

    EmulatedReceiver& receiver() { return *receiver_; }
    frontend::ReceiverContext& context() { return *context_; }
    const ChannelSpec& channel() const { return *channel_; }

  private:
    ReceiverSession() = default;
    SteadyClock steady_;
    std::unique_ptr<EmulatorTime> time_;
    std::shared_ptr<ChannelPlan> plan_;
    std::unique_ptr<EmulatedReceiver> receiver_;
    std::unique_ptr<frontend::KiroFrontEnd> driver_;
    std::unique_ptr<frontend::ReceiverContext> context_;
    std::unique_ptr<BulkInEndpoint> endpoint_;
    const ChannelSpec* channel_ = nullptr;
    int packets_per_transfer_ = 0;
    std::string serial_;
};

// The tuning of a configuration: LNB supply for satellite, switch of
// standard, then lock_to_carrier until it stops negotiating. True on lock.
bool tune_channel(frontend::ReceiverContext& rx, const ChannelSpec& ch, int lock_timeout_ms,
                  std::string* error);

}  // namespace zentrio::emulator
