#pragma once
// The UDP sender thread: created by PLAY, ended by STOP and by the close of
// the window. The streaming manager only changes its destinations.
#include <memory>
#include <string>

#include "core/worker_thread.h"
#include "output/udp_sender/udp_sender_loop.h"

namespace zentrio {

// The TV feed: unicast to the loopback address at kTvPort (a broadcast
// would leave the host). Null with a message when it cannot be opened.
std::shared_ptr<BlockSink> open_tv_feed(std::string* error, uint16_t port = kTvPort);

class TBrodcastThread final : public WorkerThread {
  public:
    TBrodcastThread(AnalysisState& state, Clock& clock, std::shared_ptr<BlockSink> tv_feed,
                    UdpSenderLoop::SleepUs sleep_us = {});
    ~TBrodcastThread() override;

    void set_destinations(SenderDestinations destinations) {
        loop_.set_destinations(std::move(destinations));
    }
    uint64_t sent_bytes() const { return loop_.sent_bytes(); }
    void reset_sent_bytes() { loop_.reset_sent_bytes(); }
    bool sender_finished() const { return finished(); }
    UdpSenderLoop& loop() { return loop_; }
    const UdpSenderLoop& loop() const { return loop_; }

  protected:
    void execute() override;

  private:
    UdpSenderLoop loop_;
};

}  // namespace zentrio
