/*
 * Holds the streaming window's logic as free functions plus StreamingManager. The free functions
 * check and convert the window's text fields: ports, the size limit, the recording's path and the
 * elapsed-time text. play builds one set of destinations for the mode, a RecordingFile or a UDP
 * socket (loopback with an optional external player, or the chosen adapter towards the remote
 * host), and hands it to the sender; stop first gives the sender an empty set and only then
 * finishes the file and drops the socket. tick, polled once a second, reads the sender's counters
 * and says when a duration, a size limit or a failed recording should end the run. active_ gates
 * all three: play returns early while active, stop and tick do nothing while idle.
 */
#include "output/streaming/streaming_manager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace zentrio {
namespace {

constexpr uint64_t kMebibyte = 1'048'576;
constexpr int64_t kSecondsPerDay = 86'400;

// Indexed by the StreamingMode value, so the order must stay LocalStreaming, IpForwarding,
// Recording.
constexpr const char* kCaptions[] = {
    "Zentrio - Local streaming",
    "Zentrio - IP Forwarding",
    "Zentrio - Recording to file",
};

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::optional<uint64_t> decimal(const std::string& text) {
    const std::string t = trimmed(text);
    uint64_t v = 0;
    // from_chars on an unsigned type takes no sign, so "-5" fails, as does "4 2" (the end check)
    // or a value past the 64-bit range (ec); " 42 " gives 42.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

}  // namespace

const char* streaming_caption(StreamingMode mode) {
    return kCaptions[static_cast<int>(mode)];
}

// Only checks that the fields are filled in; port ranges and the adapter's socket are checked in
// play().
bool play_allowed(StreamingMode mode, const StreamingFields& f, size_t adapter_count) {
    switch (mode) {
        case StreamingMode::LocalStreaming:
            return !trimmed(f.local_port).empty();
        case StreamingMode::IpForwarding:
            return adapter_count > 0 && f.adapter >= 0 && size_t(f.adapter) < adapter_count &&
                   !trimmed(f.remote_port).empty() && trimmed(f.remote_ip) != "0.0.0.0" &&
                   !trimmed(f.remote_ip).empty();
        case StreamingMode::Recording:
            return !trimmed(f.file_name).empty();
    }
    return false;
}

std::optional<uint16_t> port_number(const std::string& text) {
    const auto v = decimal(text);
    // "0" and "70000" give nullopt; "80" gives 80.
    if (!v || *v < 1 || *v > 65535) return std::nullopt;
    return uint16_t(*v);
}

std::string with_ts_extension(const std::string& name) {
    // Only the part after the last slash is searched, so "dir.v2/file" has no extension and
    // becomes "dir.v2/file.ts".
    const size_t slash = name.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    const bool has_extension = dot != std::string::npos && dot > start && dot + 1 < name.size();
    return has_extension ? name : name + ".ts";
}

std::string recording_path(const std::string& name, const std::string& record_dir,
                           const std::string& documents) {
    std::string path = trimmed(name);
    // Any slash keeps the name as typed, even a relative "sub/clip"; e.g. "clip" with no record
    // folder and Documents "/home/u" gives "/home/u/clip.ts".
    if (path.find('/') == std::string::npos) {
        std::string folder = record_dir.empty() ? documents : record_dir;
        // With both folders empty the bare name stays relative.
        if (!folder.empty() && folder.back() != '/') folder += '/';
        path = folder + path;
    }
    return with_ts_extension(path);
}

std::string default_record_name(const std::tm& t) {
    // Ordinary years fill 22 of the 40 bytes; snprintf would cut a longer result rather than
    // overrun.
    char buf[40];
    std::snprintf(buf, sizeof buf, "Stream_%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string elapsed_text(int64_t seconds) {
    // Negative counts show as zero, and the day wraps: 3725 gives "01:02:05", 90000 gives
    // "01:00:00".
    const int64_t s = std::max<int64_t>(seconds, 0) % kSecondsPerDay;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
    return buf;
}

uint64_t size_limit_bytes(bool on, const std::string& megabytes) {
    if (!on) return 0;
    const auto v = decimal(megabytes);
    // At most what a 64-bit count of bytes holds.
    if (!v || *v < 1 || *v > UINT64_MAX / kMebibyte) return 0;
    return *v * kMebibyte;
}

int initial_adapter(const std::vector<AdapterChoice>& adapters, const std::string& local_ip) {
    for (size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].address == local_ip) return int(i);
    // With no address matching, the first entry is chosen; the box then shows it selected.
    return adapters.empty() ? -1 : 0;
}

StreamingManager::StreamingManager(StreamingMode mode, Environment environment)
    : mode_(mode), env_(std::move(environment)) {}

StreamingManager::~StreamingManager() {
    // The player is ended even if stop() returned early because no run was active.
    stop();
    player_.end();
}

void StreamingManager::clear_destinations() {
    // An empty set makes the sender stop using the socket and the file.
    if (sender_) sender_->set_destinations({});
}

bool StreamingManager::play(const StreamingFields& f, std::string* error,
                            std::vector<std::string>* notes) {
    // Already running: reports success and changes nothing.
    if (active_) return true;
    UdpSenderLoop* sender = env_.sender ? env_.sender() : nullptr;
    // error must not be null; every failure below writes it and returns before the sender is
    // touched, so active_ stays false.
    if (!sender) {
        *error = "No acquisition is running.";
        return false;
    }
    SenderDestinations destinations;
    std::string why;
    switch (mode_) {
        case StreamingMode::Recording: {
            record_path_ =
                recording_path(f.file_name, env_.settings.record_dir, env_.settings.documents);
            // The per-run size limit replaces whatever limit the environment's options held.
            RecordingFile::Options options = env_.recording;
            options.size_limit = size_limit_bytes(f.size_on, f.size_mb);
            recording_ = RecordingFile::create(record_path_, options, &why);
            if (!recording_) {
                *error = why;
                return false;
            }
            // A negative picked time is clamped; 0 means no duration limit.
            duration_s_ = f.duration_on ? std::max(f.duration_s, 0) : 0;
            destinations.record = recording_;
            break;
        }
        case StreamingMode::IpForwarding: {
            const auto port = port_number(f.remote_port);
            if (!port) {
                *error = "The UDP port must be a number from 1 to 65535.";
                return false;
            }
            if (f.adapter < 0 || size_t(f.adapter) >= env_.adapters.size()) {
                *error = "No network adapter is selected.";
                return false;
            }
            // The socket is opened from the selected adapter's address to the trimmed remote
            // address.
            socket_ = UdpSocket::open(env_.adapters[size_t(f.adapter)].address,
                                      trimmed(f.remote_ip), *port, &why);
            if (!socket_) {
                *error = "Cannot forward the stream: " + why + ".";
                return false;
            }
            destinations.forward = socket_;
            break;
        }
        case StreamingMode::LocalStreaming: {
            const auto port = port_number(f.local_port);
            if (!port) {
                *error = "The UDP port must be a number from 1 to 65535.";
                return false;
            }
            // Local streaming sends from loopback to loopback on the given port.
            socket_ = UdpSocket::open(kLoopbackAddress, kLoopbackAddress, *port, &why);
            if (!socket_) {
                *error = "Cannot stream: " + why + ".";
                return false;
            }
            const std::string program = trimmed(env_.settings.vlc_path);
            if (!program.empty()) {
                const auto args = player_arguments(program, *port, env_.settings.vlc_options);
                if (notes) notes->push_back("Player: " + command_text(program, args));
                // A player that cannot start is only noted; the stream still goes out on the
                // socket.
                if (!player_.start(program, args, &why) && notes)
                    notes->push_back("The player could not be started: " + why);
            }
            destinations.forward = socket_;
            break;
        }
    }
    sender_ = sender;
    // Counts start from zero for this run, and the forward error count in place now becomes the
    // baseline, so tick shows only this run's errors.
    sender_->reset_sent_bytes();
    forward_errors_at_play_ = sender_->counters().forward_errors.load();
    sender_->set_destinations(std::move(destinations));
    // Provisional; tick moves the start forward until the first data arrives.
    start_ms_ = env_.now_ms ? env_.now_ms() : 0;
    active_ = true;
    return true;
}

void StreamingManager::stop() {
    if (!active_) return;
    // The sender lets go of the destinations before they are closed.
    clear_destinations();
    if (recording_) recording_->finish();
    recording_.reset();
    socket_.reset();
    if (mode_ == StreamingMode::LocalStreaming) player_.end();
    sender_ = nullptr;
    active_ = false;
}

StreamingManager::Tick StreamingManager::tick() {
    Tick t;
    // Idle: an empty Tick, which the window takes as nothing to show and nothing to stop.
    if (!active_ || !sender_) return t;
    const int64_t now = env_.now_ms ? env_.now_ms() : 0;
    t.bytes = sender_->sent_bytes();
    const uint64_t errors = sender_->counters().forward_errors.load() - forward_errors_at_play_;
    // Shown only when a socket exists, i.e. not for recordings.
    if (errors > 0 && socket_) {
        t.errors = "Send errors: " + std::to_string(errors);
        const std::string reason = socket_->last_error();
        if (!reason.empty()) t.errors += " (" + reason + ")";
    }
    if (recording_) {
        const RecordingFile::State s = recording_->state();
        if (s == RecordingFile::State::Failed) {
            t.stop = true;
            t.message = "Recording stopped: " + recording_->stop_reason() + ". \"" +
                        recording_->path() + "\" keeps the first " +
                        std::to_string(recording_->bytes_written()) + " bytes.";
        } else if (s == RecordingFile::State::LimitReached) {
            // A size limit ends the run with no message, as it is not an error.
            t.stop = true;
        }
    }
    // The count of time begins with the first data.
    if (t.bytes == 0) {
        // While no bytes have gone out, the start moves up to each tick, so time counts from at
        // most a second before the first data.
        start_ms_ = now;
        return t;
    }
    t.counting = true;
    const int64_t elapsed_s = (now - start_ms_) / 1000;
    t.elapsed = elapsed_text(elapsed_s);
    // e.g. a 60 s duration, start at 1000 ms, now 61500 ms: (61500 - 1000) / 1000 = 60, so the run
    // stops.
    if (duration_s_ > 0 && elapsed_s >= duration_s_) t.stop = true;
    return t;
}

}  // namespace zentrio
