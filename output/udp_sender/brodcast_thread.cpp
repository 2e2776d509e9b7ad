/*
 * Runs the UDP sender loop on a thread of its own: passes repeat until termination is asked, then
 * one flush. The destructor asks and waits, so the thread has ended before loop_ goes.
 */
#include "output/udp_sender/brodcast_thread.h"

#include "output/udp_sender/udp_socket.h"

namespace zentrio {

std::shared_ptr<BlockSink> open_tv_feed(std::string* error, uint16_t port) {
    return UdpSocket::open(kLoopbackAddress, kLoopbackAddress, port, error);
}

TBrodcastThread::TBrodcastThread(AnalysisState& state, Clock& clock,
                                 std::shared_ptr<BlockSink> tv_feed,
                                 UdpSenderLoop::SleepUs sleep_us)
    : loop_(state, clock, std::move(tv_feed), std::move(sleep_us)) {
    // Started last, once loop_ has been built.
    start("udp_sender");
}

TBrodcastThread::~TBrodcastThread() {
    terminate();
    wait_for();
}

void TBrodcastThread::execute() {
    while (!terminated()) loop_.pass();
    loop_.flush();
}

}  // namespace zentrio
