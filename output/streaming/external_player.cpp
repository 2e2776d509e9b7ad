/*
 * Builds and runs the command of an external streaming player. player_arguments picks the URL form
 * from the program's base name and appends the user's options as split_words splits them;
 * command_text renders the same list with shell quoting for the log. ExternalPlayer spawns the
 * program directly with posix_spawnp and keeps its pid. running() reaps the pid with a
 * non-blocking waitpid once the player has ended, so end() signals only a child that has not yet
 * been reaped.
 */
#include "output/streaming/external_player.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace zentrio {
namespace {

constexpr int kReapPollMs = 10;

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_ffmpeg_player(const std::string& program) {
    const std::string name = base_name(program);
    // Only these exact base names match: "/usr/bin/mpv" gets the FFmpeg URL, while "mpv.exe" or
    // "ffplay2" get the VLC form.
    return name == "mpv" || name == "ffplay";
}

// Characters a shell would need quoted in a word.
bool needs_quotes(const std::string& word) {
    // An empty word is quoted so it still shows as an argument ('') instead of vanishing from the
    // logged line.
    if (word.empty()) return true;
    for (const char c : word) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("@%+=:,./-_", c)))
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            in_word = true;
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            // Setting in_word on the opening quote makes "" or '' produce an empty word.
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::vector<std::string> player_arguments(const std::string& program, uint16_t port,
                                          const std::string& options) {
    const std::string p = std::to_string(port);
    // The player listens on the loopback address only: the stream is sent
    // there, and nothing from the network should reach it.
    std::vector<std::string> args;
    if (is_ffmpeg_player(program)) {
        args.push_back("udp://127.0.0.1:" + p + "?localaddr=127.0.0.1");
    } else {
        args = {"-vvv", "udp://@127.0.0.1:" + p};
    }
    for (std::string& w : split_words(options)) args.push_back(std::move(w));
    return args;
}

std::string command_text(const std::string& program, const std::vector<std::string>& args) {
    std::string out;
    auto add = [&out](const std::string& w) {
        if (!out.empty()) out += ' ';
        if (!needs_quotes(w)) {
            out += w;
            return;
        }
        out += '\'';
        // Each embedded quote closes the quoted run, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        for (const char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += '\'';
    };
    add(program);
    for (const auto& a : args) add(a);
    return out;
}

ExternalPlayer::~ExternalPlayer() {
    end();
}

bool ExternalPlayer::start(const std::string& program, const std::vector<std::string>& args,
                           std::string* error) {
    // Ending first keeps a previous player from losing its only record, its pid, without being
    // reaped.
    end();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child starts with the signals the program changed back at their
    // defaults and none blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags, the default set and the mask given above would have no effect on the
    // child.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = program + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    return true;
}

bool ExternalPlayer::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // A result of -1, such as when the pid is not a child, is treated like an ended player.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    // Ended (and now reaped), or no longer our child.
    pid_ = -1;
    return false;
}

void ExternalPlayer::end(int grace_ms) {
    // Until it is reaped, the pid cannot name another process.
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!running()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMs));
    }
    ::kill(pid_, SIGKILL);
    (void)::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace zentrio
