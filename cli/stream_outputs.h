#pragma once
// The window's UDP sender without a window: the analysed stream forwarded
// to one UDP destination and/or recorded to a file, as the streaming
// manager would, so outputs can run on a server and be tested.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"
#include "core/clock.h"
#include "output/streaming/recording_file.h"
#include "output/udp_sender/brodcast_thread.h"
#include "output/udp_sender/udp_socket.h"

namespace zentrio::cli {

struct OutputOptions {
    std::string forward_url;  // "udp://a.b.c.d:port"; empty: none
    std::string record_path;  // empty: none
};

// "udp://a.b.c.d:port" with a dotted IPv4 address (no name is looked up)
// and a port from 1 to 65535; false otherwise.
bool parse_forward_url(const std::string& url, std::string* address, uint16_t* port);

// What went out, for the report.
struct OutputFacts {
    uint64_t datagrams = 0;       // forwarded
    uint64_t refused = 0;         // datagrams the system did not take
    uint64_t recorded_bytes = 0;  // on disk
    std::string record_failed;    // the write error that ended the recording; "" when none
};

class StreamOutputs {
  public:
    // Null with a message when a destination cannot be opened.
    static std::unique_ptr<StreamOutputs> open(const OutputOptions& options, std::string* error);
    ~StreamOutputs();
    StreamOutputs(const StreamOutputs&) = delete;
    StreamOutputs& operator=(const StreamOutputs&) = delete;

    // The sender starts on `state`'s run. Paced: at the reader's rate
    // (udp_interval_us) on wall time; else every block leaves as soon as it
    // is stored, and the feeder waits for cursor().
    void start(AnalysisState& state, bool paced);
    const StoreCursor& cursor() const;
    // The input has ended: what is stored goes out (`serve` is called while
    // waiting), then the sender ends and the recording is closed.
    void finish(AnalysisState& state, const std::function<void()>& serve);
    // Live: the sender ends where it is.
    void stop();
    OutputFacts facts() const;

  private:
    StreamOutputs() = default;
    OutputOptions options_;
    std::shared_ptr<UdpSocket> socket_;
    std::shared_ptr<RecordingFile> recording_;
    SteadyClock clock_;
    std::unique_ptr<TBrodcastThread> sender_;
    OutputFacts ended_;
    bool stopped_ = false;
};

}  // namespace zentrio::cli
