/*
 * Tests the streaming panel's rules and StreamingManager on a UdpSenderLoop stepped by hand. The
 * rule tests pin down recording file names, elapsed-time text, size limits, port parsing and when
 * play may be pressed. The manager tests build a SenderRun, whose loop sends a fixed 60-block
 * stream and whose sleeps advance a manual clock. They call play(), step the loop with blocks()
 * and check what was recorded, when the limits stop the recording, what reaches a loopback socket
 * and which start errors are reported.
 */
#include "output/streaming/streaming_manager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/packet_builder.h"

using namespace zentrio;

// Trimmed names go into record_dir, or into the documents folder when record_dir is empty, and
// gain .ts unless they have an extension; a dot in a folder name, a leading dot or a trailing dot
// does not count as one.
TEST(StreamingRules, RecordingFileNames) {
    struct Case {
        const char* name;
        const char* record_dir;
        const char* expected;
    } cases[] = {
        {"test", "/rec", "/rec/test.ts"},
        {" test ", "/rec/", "/rec/test.ts"},
        {"test.mpg", "/rec", "/rec/test.mpg"},
        {"test", "", "/home/u/Documents/test.ts"},
        // A name with a folder is used as it is, extension added when missing.
        {"/data/x", "/rec", "/data/x.ts"},
        {"sub/x.ts", "/rec", "sub/x.ts"},
        {"/data.d/x", "/rec", "/data.d/x.ts"},
        {".hidden", "/rec", "/rec/.hidden.ts"},
        {"x.", "/rec", "/rec/x..ts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recording_path(c.name, c.record_dir, "/home/u/Documents"), c.expected) << c.name;
    // std::tm counts years from 1900 and months from 0, which is why 123 and 2 appear as 2023 and
    // 03 in the name.
    std::tm t{};
    t.tm_year = 123, t.tm_mon = 2, t.tm_mday = 12, t.tm_hour = 14, t.tm_min = 5, t.tm_sec = 9;
    EXPECT_EQ(default_record_name(t), "Stream_20230312_140509");
}

TEST(StreamingRules, CountsLimitsAndPorts) {
    EXPECT_EQ(elapsed_text(0), "00:00:00");
    EXPECT_EQ(elapsed_text(3661), "01:01:01");
    EXPECT_EQ(elapsed_text(86'400 + 59), "00:00:59");  // hours of the day
    // The size is in mebibytes: 5000 times 1,048,576 is 5,242,880,000; a limit switched off, zero,
    // or any text that is not a plain positive integer gives 0.
    EXPECT_EQ(size_limit_bytes(true, "5000"), 5'242'880'000u);
    EXPECT_EQ(size_limit_bytes(true, "999999"), 999'999ull * 1'048'576);
    EXPECT_EQ(size_limit_bytes(false, "100"), 0u);
    for (const char* off : {"0", "", "abc", "-5", "1e3"})
        EXPECT_EQ(size_limit_bytes(true, off), 0u) << off;
    // Surrounding spaces are accepted; the value must lie from 1 to 65535, and empty or
    // non-numeric text gives an empty result.
    EXPECT_EQ(port_number("1234"), 1234);
    EXPECT_EQ(port_number(" 65535 "), 65535);
    for (const char* bad : {"0", "65536", "70000", "", "12a", "-1"})
        EXPECT_FALSE(port_number(bad)) << bad;
}

TEST(StreamingRules, WhenPlayMayBePressed) {
    StreamingFields f;
    f.local_port = "1234";
    // Local streaming needs only a non-blank port.
    EXPECT_TRUE(play_allowed(StreamingMode::LocalStreaming, f, 0));
    f.local_port = "  ";
    EXPECT_FALSE(play_allowed(StreamingMode::LocalStreaming, f, 0));

    f.remote_port = "1234";
    f.remote_ip = "192.168.1.9";
    f.adapter = 0;
    EXPECT_TRUE(play_allowed(StreamingMode::IpForwarding, f, 1));
    EXPECT_FALSE(play_allowed(StreamingMode::IpForwarding, f, 0));  // no adapter
    f.remote_ip = "0.0.0.0";
    EXPECT_FALSE(play_allowed(StreamingMode::IpForwarding, f, 1));
    f.remote_ip = "192.168.1.9";
    f.remote_port = "";
    EXPECT_FALSE(play_allowed(StreamingMode::IpForwarding, f, 1));

    EXPECT_FALSE(play_allowed(StreamingMode::Recording, f, 0));
    f.file_name = "x";
    EXPECT_TRUE(play_allowed(StreamingMode::Recording, f, 0));

    const std::vector<AdapterChoice> adapters = {{"lo", "127.0.0.1"}, {"eth0", "192.168.1.2"}};
    // The adapter whose address matches is chosen, the first one otherwise, and -1 when there are
    // none.
    EXPECT_EQ(initial_adapter(adapters, "192.168.1.2"), 1);
    EXPECT_EQ(initial_adapter(adapters, "10.0.0.1"), 0);
    EXPECT_EQ(initial_adapter({}, "10.0.0.1"), -1);
    EXPECT_STREQ(streaming_caption(StreamingMode::Recording), "Zentrio - Recording to file");
}

namespace {

// A sender loop on a manual clock over a store of 420 packets of PID 0x100, which makes 60 blocks
// of 1316 bytes; the loop's sleep callback advances that clock, so pacing costs no real time.
struct SenderRun {
    SenderRun()
        : state(clock, 1 << 20),
          loop(state, clock, nullptr, [this](int64_t us) { clock.advance_us(us); }) {
        // A running acquisition and a known block interval, 100 us, are what the loop waits for
        // before it sends.
        state.values.acquisition_running = true;
        state.values.udp_interval_us = 100;
        for (int i = 0; i < 7 * 60; ++i)
            test::append(stream, test::make_packet({.pid = 0x100,
                                                    .cc = uint8_t(i),
                                                    .payload = {uint8_t(i), uint8_t(i >> 8)}}));
        store_append(state.store, stream.data(), int32_t(stream.size()));
        // Commits the appended bytes as the reader does, so the loop may send them.
        state.store.valid_end = state.store.write_pos;
    }
    StreamingManager::Environment environment() {
        StreamingManager::Environment e;
        e.sender = [this] { return &loop; };
        e.now_ms = [this] { return clock.micros() / 1000; };
        e.settings.vlc_path = "";
        return e;
    }
    // Runs passes until the loop's block counter has risen by n.
    void blocks(uint64_t n) {
        const uint64_t to = loop.counters().blocks.load() + n;
        while (loop.counters().blocks.load() < to) loop.pass();
        loop.flush();  // as the sender does before it sleeps
    }
    ManualClock clock{0};
    AnalysisState state;
    UdpSenderLoop loop;
    std::vector<uint8_t> stream;
};

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(StreamingManager, RecordsTheStreamBetweenPlayAndStopWithTheTimeCountedFromTheFirstData) {
    SenderRun run;
    const auto dir =
        std::filesystem::temp_directory_path() / ("zentrio-mgr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto env = run.environment();
    env.settings.record_dir = dir.string();
    StreamingManager m(StreamingMode::Recording, env);
    run.blocks(3);  // before PLAY: not recorded

    StreamingFields f;
    f.file_name = "rec";
    std::string error;
    // play() opens rec.ts in record_dir; blocks the loop sends from now on are appended to it.
    ASSERT_TRUE(m.play(f, &error, nullptr)) << error;
    EXPECT_EQ(m.record_path(), (dir / "rec.ts").string());
    run.clock.advance_us(5'000'000);  // no data for 5 s: the count has not begun
    EXPECT_FALSE(m.tick().counting);
    run.blocks(10);
    run.clock.advance_us(2'000'000);
    // The count starts at the first recorded block, not at play(): of the 7 s since play only the
    // 2 s after the data began show, plus the loop's short sleeps of about 100 us a block.
    const auto t = m.tick();
    EXPECT_TRUE(t.counting);
    EXPECT_EQ(t.elapsed, "00:00:02");
    EXPECT_EQ(t.bytes, 10u * 1316);
    m.stop();
    run.blocks(3);  // after STOP: not recorded
    const auto got = read_all(m.record_path());
    // Blocks 3 to 12 of the stream: the three before play and the three after stop are missing.
    EXPECT_EQ(got,
              std::vector<uint8_t>(run.stream.begin() + 3 * 1316, run.stream.begin() + 13 * 1316));
    std::filesystem::remove_all(dir);
}

TEST(StreamingManager, TheDurationAndSizeLimitsStopTheRecording) {
    SenderRun run;
    const auto dir =
        std::filesystem::temp_directory_path() / ("zentrio-lim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    StreamingFields f;
    f.file_name = (dir / "d.ts").string();
    f.duration_on = true;
    f.duration_s = 3;
    {
        StreamingManager m(StreamingMode::Recording, run.environment());
        std::string error;
        ASSERT_TRUE(m.play(f, &error, nullptr)) << error;
        run.blocks(1);
        run.clock.advance_us(2'000'000);
        EXPECT_FALSE(m.tick().stop);
        run.clock.advance_us(1'000'000);
        // Stops once 3 s have passed since the first data; at 2 s it does not.
        EXPECT_TRUE(m.tick().stop);
    }
    // 00:00:00 picked: no duration limit.
    f.duration_s = 0;
    {
        StreamingManager m(StreamingMode::Recording, run.environment());
        std::string error;
        ASSERT_TRUE(m.play(f, &error, nullptr)) << error;
        run.blocks(1);
        run.clock.advance_us(100'000'000);
        EXPECT_FALSE(m.tick().stop);
    }
    // The size limit, through the recording itself.
    f.duration_on = false;
    f.size_on = true;
    f.size_mb = "1";
    auto env = run.environment();
    StreamingManager m(StreamingMode::Recording, env);
    std::string error;
    ASSERT_TRUE(m.play(f, &error, nullptr)) << error;
    // Feed the store until a mebibyte has gone by.
    while (m.tick().bytes < 1'048'576 / 188 * 188) {
        {
            std::unique_lock lock(run.state.store_lock);
            run.state.store.write_pos = run.state.store.valid_end = 0;
            run.state.store.store_generation += 1;
            run.state.store.prev_generation_end = int32_t(run.stream.size());
        }
        store_append(run.state.store, run.stream.data(), int32_t(run.stream.size()));
        run.state.store.valid_end = run.state.store.write_pos;
        run.blocks(60);
    }
    EXPECT_TRUE(m.tick().stop);
    m.stop();
    EXPECT_EQ(std::filesystem::file_size(f.file_name), 1'048'576u / 188 * 188);
    std::filesystem::remove_all(dir);
}

TEST(StreamingManager, ForwardsToTheTypedAddressAndReportsWhatItCannotStart) {
    SenderRun run;
    // Port 0 lets the system choose a free port, which getsockname reads back and which is then
    // typed in as the remote port.
    const int rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);

    auto env = run.environment();
    env.adapters = {{"lo", "127.0.0.1"}};
    StreamingManager m(StreamingMode::IpForwarding, env);
    StreamingFields f;
    f.adapter = 0;
    f.remote_ip = "127.0.0.1";
    f.remote_port = std::to_string(ntohs(a.sin_port));
    std::string error;
    ASSERT_TRUE(m.play(f, &error, nullptr)) << error;
    run.blocks(4);
    // One 1316-byte datagram a block, in stream order from the first block, since this loop sent
    // nothing before play.
    uint8_t d[2048];
    for (int i = 0; i < 4; ++i) {
        pollfd p{rx, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        ASSERT_EQ(::recv(rx, d, sizeof d, 0), 1316);
        EXPECT_EQ(0, std::memcmp(d, &run.stream[size_t(i) * 1316], 1316));
    }
    m.stop();
    ::close(rx);

    // An address or port that cannot be used leaves the manager idle.
    f.remote_ip = "example.org";
    StreamingManager bad(StreamingMode::IpForwarding, env);
    EXPECT_FALSE(bad.play(f, &error, nullptr));
    EXPECT_EQ(error, "Cannot forward the stream: 'example.org' is not an IPv4 address.");
    f.remote_ip = "127.0.0.1";
    f.remote_port = "70000";
    EXPECT_FALSE(bad.play(f, &error, nullptr));
    EXPECT_EQ(error, "The UDP port must be a number from 1 to 65535.");
    EXPECT_FALSE(bad.active());

    // No run: nothing to stream.
    env.sender = [] { return static_cast<UdpSenderLoop*>(nullptr); };
    StreamingManager idle(StreamingMode::LocalStreaming, env);
    f.local_port = "1234";
    EXPECT_FALSE(idle.play(f, &error, nullptr));

    // A player that cannot be started is reported; the stream goes anyway.
    auto local = run.environment();
    // The player path names nothing: play() still succeeds, with one note giving the command line
    // it tried and one giving the system error.
    local.settings.vlc_path = "no-such-player-zentrio";
    StreamingManager m0(StreamingMode::LocalStreaming, local);
    std::vector<std::string> notes;
    ASSERT_TRUE(m0.play(f, &error, &notes)) << error;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "Player: no-such-player-zentrio -vvv udp://@127.0.0.1:1234");
    EXPECT_EQ(notes[1],
              "The player could not be started: no-such-player-zentrio: No such file or directory");
    EXPECT_TRUE(m0.active());
}
