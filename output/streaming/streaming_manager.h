#pragma once
// The streaming manager's logic, without its window: the three modes, when
// PLAY may be pressed, the recording's file name, the destinations handed
// to the sender at PLAY and taken back at STOP, the external player, and
// the once-a-second count of time and bytes with the recording's limits.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/streaming/external_player.h"
#include "output/streaming/recording_file.h"
#include "output/udp_sender/udp_sender_loop.h"
#include "output/udp_sender/udp_socket.h"

namespace zentrio {

enum class StreamingMode { LocalStreaming = 0, IpForwarding = 1, Recording = 2 };

// The window's caption in each mode.
const char* streaming_caption(StreamingMode mode);

// What the manager takes from the settings, and the user's Documents folder.
struct StreamingSettings {
    int64_t local_port = 1234;
    std::string remote_ip = "0.0.0.0";
    int64_t remote_port = 1234;
    std::string local_ip = "0.0.0.0";
    std::string vlc_path = "vlc";
    std::string vlc_options;
    std::string record_dir;
    std::string documents;
};

// One entry of the adapter box: the adapter's description and its address.
struct AdapterChoice {
    std::string description;
    std::string address;
};

// What the window's fields hold at PLAY.
struct StreamingFields {
    std::string local_port;  // "UDP Port for local streaming:"
    int adapter = -1;        // index into the adapter box, -1 when none
    std::string remote_ip;   // "IP Address:"
    std::string remote_port;
    std::string file_name;
    bool duration_on = false;
    int duration_s = 60;  // the picked time of day, in seconds
    bool size_on = false;
    std::string size_mb = "100";
};

// Whether PLAY may be pressed with these fields.
bool play_allowed(StreamingMode mode, const StreamingFields& fields, size_t adapter_count);

// A port typed as decimal digits: 1 to 65535, nullopt otherwise.
std::optional<uint16_t> port_number(const std::string& text);
// ".ts" appended when the file part has no extension.
std::string with_ts_extension(const std::string& name);
// The file a recording goes to: a bare name lands in the recording folder
// (or, without one, in Documents); a name with a folder is used as it is.
std::string recording_path(const std::string& name, const std::string& record_dir,
                           const std::string& documents);
// "Stream_yyyymmdd_hhnnss".
std::string default_record_name(const std::tm& now);
// "hh:nn:ss" with the hours of the day (00 again after 24 hours).
std::string elapsed_text(int64_t seconds);
// The size limit in bytes; 0 when off or not a number of at least 1.
uint64_t size_limit_bytes(bool on, const std::string& megabytes);
// The adapter entry whose address is `local_ip`, else the first; -1 when none.
int initial_adapter(const std::vector<AdapterChoice>& adapters, const std::string& local_ip);

class StreamingManager {
  public:
    struct Environment {
        StreamingSettings settings;
        std::vector<AdapterChoice> adapters;
        // The run's sender; null while no acquisition runs.
        std::function<UdpSenderLoop*()> sender;
        // A steady millisecond count for the elapsed time.
        std::function<int64_t()> now_ms;
        RecordingFile::Options recording;
    };

    // What the once-a-second timer shows and asks for.
    struct Tick {
        bool counting = false;  // data has flowed: the texts below are new
        std::string elapsed;
        uint64_t bytes = 0;
        bool stop = false;    // a limit was reached or the recording failed
        std::string message;  // why, when the user must be told
        std::string errors;   // failed datagrams, for the status bar
    };

    StreamingManager(StreamingMode mode, Environment environment);
    ~StreamingManager();
    StreamingManager(const StreamingManager&) = delete;
    StreamingManager& operator=(const StreamingManager&) = delete;

    StreamingMode mode() const { return mode_; }
    const Environment& environment() const { return env_; }

    // PLAY. False with a message when nothing was started. `notes` gets
    // lines for the log (the player's command, a player that failed to start).
    bool play(const StreamingFields& fields, std::string* error, std::vector<std::string>* notes);
    // STOP: the destinations cleared, the recording closed, the player ended.
    void stop();
    bool active() const { return active_; }
    Tick tick();

    // The recording's file, as PLAY made it.
    const std::string& record_path() const { return record_path_; }
    // The external player started here (mode 0), ended by stop() and close.
    void end_player() { player_.end(); }
    bool player_running() { return player_.running(); }

  private:
    void clear_destinations();

    StreamingMode mode_;
    Environment env_;
    bool active_ = false;
    UdpSenderLoop* sender_ = nullptr;
    std::shared_ptr<UdpSocket> socket_;
    std::shared_ptr<RecordingFile> recording_;
    std::string record_path_;
    ExternalPlayer player_;
    int64_t start_ms_ = 0;
    int duration_s_ = 0;  // 0: no duration limit
    uint64_t forward_errors_at_play_ = 0;
};

}  // namespace zentrio
