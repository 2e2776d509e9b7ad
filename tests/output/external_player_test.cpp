#include "output/streaming/external_player.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace zentrio;

namespace {

// A file that does not exist yet reads as an empty string, so polling can begin before the player
// writes anything.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits (bounded only to catch a hang) until the file holds `text`.
bool wait_for_text(const std::string& path, const std::string& text) {
    // Polls every 10 ms for up to 20 s; the limit only turns a hang into a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (read_text(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(PlayerCommand, EachPlayerGetsItsOwnUrlOnTheLoopbackAddressAndTheOptionsAsWords) {
    struct Case {
        const char* program;
        const char* options;
        std::vector<std::string> expected;
    } cases[] = {
        {"vlc", "", {"-vvv", "udp://@127.0.0.1:1234"}},
        {"/usr/bin/vlc",
         "--no-audio  --x 'a b'",
         {"-vvv", "udp://@127.0.0.1:1234", "--no-audio", "--x", "a b"}},
        {"mpv", "--mute=yes", {"udp://127.0.0.1:1234?localaddr=127.0.0.1", "--mute=yes"}},
        {"/opt/ff/ffplay", "-an", {"udp://127.0.0.1:1234?localaddr=127.0.0.1", "-an"}},
        // Nothing is expanded: the text reaches the player as typed.
        {"vlc",
         "$(rm -rf ~) `x` ; a\\ b \"c d\"",
         {"-vvv", "udp://@127.0.0.1:1234", "$(rm", "-rf", "~)", "`x`", ";", "a b", "c d"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player_arguments(c.program, 1234, c.options), c.expected)
            << c.program << " " << c.options;
    // Words holding a space or a quote are put in single quotes, and an embedded quote becomes
    // '\'' so the shell glues the pieces back together.
    EXPECT_EQ(command_text("vlc", {"-vvv", "a b", "it's"}), "vlc -vvv 'a b' 'it'\\''s'");
}

TEST(ExternalPlayer, StartsWithItsArgumentsAndIsEndedOnlyWhenThisProgramStartedIt) {
    // The process ID in the directory name keeps parallel runs from sharing a log.
    const auto dir =
        std::filesystem::temp_directory_path() / ("zentrio-player-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string log = (dir / "log").string();
    // A stand-in for the player: notes its arguments, and its end.
    const std::string program = (dir / "vlc").string();
    {
        std::ofstream s(program);
        // The TERM trap writes "ended" and exits, so the log shows that end() sent a termination
        // signal rather than the process dying some other way.
        s << "#!/bin/sh\n"
             "trap 'echo ended >> \"$PLAYER_LOG\"; exit 0' TERM\n"
             "for a in \"$@\"; do echo \"arg:$a\" >> \"$PLAYER_LOG\"; done\n"
             "echo started >> \"$PLAYER_LOG\"\n"
             "while :; do sleep 0.05; done\n";
    }
    // owner_all includes execute permission, which start() needs to run the script directly.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("PLAYER_LOG", log.c_str(), 1);

    ExternalPlayer player;
    std::string error;
    ASSERT_TRUE(player.start(program, player_arguments(program, 5004, "--x 'a b'"), &error))
        << error;
    ASSERT_TRUE(wait_for_text(log, "started"));
    EXPECT_EQ(read_text(log), "arg:-vvv\narg:udp://@127.0.0.1:5004\narg:--x\narg:a b\nstarted\n");
    // The ID is taken before end(), so the test can check afterwards that the process no longer
    // exists.
    const pid_t pid = player.pid();
    EXPECT_TRUE(player.running());
    player.end();
    EXPECT_TRUE(wait_for_text(log, "ended"));
    EXPECT_FALSE(player.running());
    // kill with signal 0 only tests for existence; it fails once the child has been reaped.
    EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped

    // A player that ended by itself is not "ended" again; nothing else is touched.
    ASSERT_TRUE(player.start("/bin/true", {}, &error)) << error;
    // Gives /bin/true time to exit before running() is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(player.running());
    player.end();

    // A program that does not exist is reported.
    EXPECT_FALSE(player.start("no-such-player-zentrio", {}, &error));
    // The error reads as the program name, a colon, then the system's error text.
    EXPECT_EQ(error, "no-such-player-zentrio: No such file or directory");
    std::filesystem::remove_all(dir);
}
