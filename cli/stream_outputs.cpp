/*
 * Forwards the analysed stream over UDP and/or records it to a file, driving a TBrodcastThread
 * over the analysis store. open() checks and opens the requested destinations, start() creates the
 * sender on a run and hands it the socket and recording, and finish() or stop() end it. stop()
 * freezes the counters into ended_, so facts() keeps reporting them afterwards. When the sender is
 * unpaced, the recording is wrapped so the sender blocks until there is buffer room.
 */
#include "cli/stream_outputs.h"

#include <charconv>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace zentrio::cli {
namespace {

constexpr const char* kUdpScheme = "udp://";
// Any local address: the system picks the route to the destination.
constexpr const char* kAnyAddress = "0.0.0.0";
constexpr auto kFinishPoll = std::chrono::milliseconds(2);
constexpr auto kRoomPoll = std::chrono::milliseconds(1);

// A file fed at full speed outruns any disk: there the sender waits for
// room in the recording's buffer instead of ending the recording.
class PatientRecording final : public BlockSink {
  public:
    explicit PatientRecording(std::shared_ptr<RecordingFile> file) : file_(std::move(file)) {}
    size_t write(const uint8_t* data, size_t size) override {
        // Waits only while the recording is still running. Once it has stopped or failed, the
        // write goes through at once and its result is returned as is.
        while (file_->state() == RecordingFile::State::Recording && file_->room() < size)
            std::this_thread::sleep_for(kRoomPoll);
        return file_->write(data, size);
    }
    std::string last_error() const override { return file_->last_error(); }

  private:
    std::shared_ptr<RecordingFile> file_;
};

}  // namespace

bool parse_forward_url(const std::string& url, std::string* address, uint16_t* port) {
    const std::string scheme = kUdpScheme;
    if (url.rfind(scheme, 0) != 0) return false;
    const std::string rest = url.substr(scheme.size());
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = rest.substr(0, colon);
    const std::string digits = rest.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Rejects an empty port, trailing text such as "1234x", port 0, ports over 65535 and any host
    // that parse_ipv4 does not accept.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > 65535 || !parse_ipv4(host))
        return false;
    *address = host;
    *port = uint16_t(value);
    return true;
}

std::unique_ptr<StreamOutputs> StreamOutputs::open(const OutputOptions& options,
                                                   std::string* error) {
    std::unique_ptr<StreamOutputs> out(new StreamOutputs);
    out->options_ = options;
    // On a failed destination this returns null and the half-built object is destroyed. Its stop()
    // then returns at once, because no sender was started.
    if (!options.forward_url.empty()) {
        std::string address;
        uint16_t port = 0;
        if (!parse_forward_url(options.forward_url, &address, &port)) {
            *error = "--forward needs udp://ADDRESS:PORT with a dotted IPv4 address, not '" +
                     options.forward_url + "'";
            return nullptr;
        }
        std::string why;
        out->socket_ = UdpSocket::open(kAnyAddress, address, port, &why);
        if (!out->socket_) {
            *error = "cannot forward to " + options.forward_url + ": " + why;
            return nullptr;
        }
    }
    if (!options.record_path.empty()) {
        std::string why;
        out->recording_ = RecordingFile::create(options.record_path, {}, &why);
        if (!out->recording_) {
            *error = "cannot record to " + options.record_path + ": " + why;
            return nullptr;
        }
    }
    return out;
}

StreamOutputs::~StreamOutputs() {
    stop();
}

void StreamOutputs::start(AnalysisState& state, bool paced) {
    sender_ = std::make_unique<TBrodcastThread>(state, clock_, nullptr);
    sender_->loop().set_unpaced(!paced);
    std::shared_ptr<BlockSink> record = recording_;
    // Paced output is never wrapped; only an unpaced sender waits for room in the recording.
    if (recording_ && !paced) record = std::make_shared<PatientRecording>(recording_);
    sender_->set_destinations({socket_, record});
}

const StoreCursor& StreamOutputs::cursor() const {
    // Only valid after start(), which creates sender_.
    return sender_->loop().cursor();
}

void StreamOutputs::finish(AnalysisState& state, const std::function<void()>& serve) {
    if (!sender_) return;
    UdpSenderLoop& loop = sender_->loop();
    loop.set_drain(true);
    const StoreView v = state.store.view();
    // Progress packs the generation above valid_end, so generation 2 with valid_end 1000 gives (2
    // << 32) | 1000. The wait ends when the cursor reaches that value or the sender ends by
    // itself.
    const int64_t end = (int64_t(v.generation) << 32) | uint32_t(v.valid_end);
    while (loop.cursor().progress.load(std::memory_order_acquire) < end && !sender_->finished()) {
        if (serve) serve();
        std::this_thread::sleep_for(kFinishPoll);
    }
    stop();
}

void StreamOutputs::stop() {
    if (stopped_ || !sender_) return;
    sender_->terminate();
    sender_->wait_for();
    sender_->set_destinations({});
    if (recording_) recording_->finish();
    // Facts are taken before stopped_ is set, because facts() returns ended_ once stopped_ is
    // true.
    ended_ = facts();
    stopped_ = true;
}

OutputFacts StreamOutputs::facts() const {
    if (stopped_) return ended_;
    OutputFacts f;
    if (sender_) {
        f.datagrams = sender_->loop().counters().forward_blocks.load();
        f.refused = sender_->loop().counters().forward_errors.load();
    }
    if (recording_) {
        f.recorded_bytes = recording_->bytes_written();
        if (recording_->state() == RecordingFile::State::Failed)
            f.record_failed = recording_->stop_reason();
    }
    return f;
}

}  // namespace zentrio::cli
