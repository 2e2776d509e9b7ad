#pragma once
// The external player of local streaming: started as a child process with
// its arguments as a list (never through a shell), and ended only if this
// program started it and it still runs.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zentrio {

// The player's arguments for a stream on the loopback address at `port`,
// in its own URL syntax: VLC's "udp://@host:port" by default, an FFmpeg
// URL for mpv and ffplay (told apart by the program's file name). The
// options text follows, split into words as a shell would split it
// (quotes and backslashes), without any expansion.
std::vector<std::string> player_arguments(const std::string& program, uint16_t port,
                                          const std::string& options);
// Words of an options text: blanks separate, '...' and "..." quote, a
// backslash escapes the next character (not inside '...').
std::vector<std::string> split_words(const std::string& text);
// The command line as it would be typed, for the log.
std::string command_text(const std::string& program, const std::vector<std::string>& args);

class ExternalPlayer {
  public:
    ExternalPlayer() = default;
    ~ExternalPlayer();
    ExternalPlayer(const ExternalPlayer&) = delete;
    ExternalPlayer& operator=(const ExternalPlayer&) = delete;

    // Looks the program up on the PATH when it has no '/'. False with the
    // system's reason when it cannot be started. A player still running
    // from before is ended first.
    bool start(const std::string& program, const std::vector<std::string>& args,
               std::string* error);
    // Asks it to end (SIGTERM), and after `grace_ms` forces it (SIGKILL).
    // Nothing when this object started no player or it has already ended.
    void end(int grace_ms = 2000);
    // True while the player started here runs; reaps it once it has ended.
    bool running();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

}  // namespace zentrio
