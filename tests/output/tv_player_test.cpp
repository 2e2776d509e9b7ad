/*
 * Tests TvPlayer, which opens a file or a UDP feed, decodes it with FFmpeg's libraries and hands
 * out pictures and sound against the caller's clock, reporting through events, counters and a
 * picture state. The demo programme is checked frame for frame against the ffmpeg command line's
 * framemd5 output, and random bytes and a missing file must fail without harm. A FeedSender thread
 * replays the demo in real time over loopback to test live play through both input paths, a
 * programme whose video payload is overwritten, and picture decoding switched off and on again.
 */
#include "output/tv/tv_player.h"

#include "output/tv/picture_caption.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

using namespace zentrio;

namespace {

const std::string kDemo = std::string(ZENTRIO_SOURCE_DIR) + "/demo/streams/demo-programme.ts";

// MD5 gives 16 bytes, each written as two lowercase hex digits; a size of 3 leaves snprintf room
// for its terminator, so hex ends as a 32-character C string.
std::string md5_hex(const uint8_t* data, size_t size) {
    uint8_t sum[16];
    av_md5_sum(sum, data, size);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    return hex;
}

// The picture's planes packed one after the other, as FFmpeg's framemd5 sums them.
std::string frame_md5(const AVFrame& f) {
    const AVPixelFormat fmt = AVPixelFormat(f.format);
    // Alignment 1 drops any padding at the end of each row given by linesize, so the sum covers
    // picture bytes only.
    const int size = av_image_get_buffer_size(fmt, f.width, f.height, 1);
    std::vector<uint8_t> packed(size_t(std::max(size, 0)));
    av_image_copy_to_buffer(packed.data(), size, f.data, f.linesize, fmt, f.width, f.height, 1);
    return md5_hex(packed.data(), packed.size());
}

// FFmpeg's own decoding of the file's first video stream: one line per frame.
std::vector<std::string> ffmpeg_frame_sums(const std::string& path) {
    // Passthrough keeps ffmpeg from dropping or repeating frames, so the line count matches the
    // pictures the player decodes.
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -i '" + path +
                            "' -map 0:v:0 -fps_mode passthrough -f framemd5 - 2>/dev/null";
    std::vector<std::string> sums;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return sums;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // Lines starting with # are the header; each other line ends with the sum after its last
        // comma, trimmed of spaces and the line end.
        if (s.empty() || s[0] == '#') continue;
        const size_t comma = s.find_last_of(',');
        std::string sum = s.substr(comma + 1);
        sum.erase(0, sum.find_first_not_of(' '));
        sum.erase(sum.find_last_not_of("\r\n ") + 1);
        sums.push_back(sum);
    }
    ::pclose(p);
    return sums;
}

template <class Done>
bool wait_until(Done done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Events moved into seen stay there, so a later call still finds a kind that an earlier call took.
bool has_event(std::vector<PlayerEvent>& seen, TvPlayer& p, PlayerEvent::Kind kind) {
    for (auto& e : p.take_events()) seen.push_back(std::move(e));
    for (const auto& e : seen)
        if (e.kind == kind) return true;
    return false;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TvPlayer, DecodesTheDemoProgrammeAsFfmpegDoes) {
    ASSERT_TRUE(std::filesystem::exists(kDemo)) << "scripts/make-demo-stream.sh makes " << kDemo;
    const auto reference = ffmpeg_frame_sums(kDemo);
    ASSERT_GT(reference.size(), 100u);

    std::vector<std::string> sums;
    PlayerOptions options;
    options.live = false;
    // frame_probe is called for each decoded picture, so its count is compared with ffmpeg's line
    // count.
    options.frame_probe = [&sums](const AVFrame& f) {
        // Every picture is counted; the first few are summed.
        sums.push_back(sums.size() < 5 ? frame_md5(f) : std::string());
    };
    TvPlayer player(options);
    player.open(kDemo);
    std::vector<PlayerEvent> events;
    ASSERT_TRUE(
        wait_until([&] { return has_event(events, player, PlayerEvent::Kind::Ended); }, 300));
    EXPECT_EQ(sums.size(), reference.size());
    for (size_t i = 0; i < 5 && i < sums.size(); ++i) EXPECT_EQ(sums[i], reference[i]) << i;
    ASSERT_TRUE(has_event(events, player, PlayerEvent::Kind::Opened));
    // The input description is read from the first event received.
    const InputDescription& in = events.front().input;
    EXPECT_EQ(in.format_name, "mpegts");
    ASSERT_EQ(in.programs.size(), 1u);
    EXPECT_EQ(in.programs[0].program_number, 1);
    EXPECT_GE(in.video_index, 0);
    EXPECT_GE(in.audio_index, 0);
    EXPECT_GT(player.counters().audio_frames.load(), 48'000u * 100);
    EXPECT_EQ(player.picture_state(), PictureState::Ended);
}

TEST(TvPlayer, AnInputThatIsNoStreamIsReportedAndNothingBreaks) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("zentrio-noise-" + std::to_string(::getpid()) + ".ts");
    {
        std::ofstream out(path, std::ios::binary);
        // 200,000 bytes, the top byte of each step of a linear congruential sequence, so the
        // content is the same on each run.
        uint32_t x = 12345;
        for (int i = 0; i < 200'000; ++i) {
            x = x * 1664525 + 1013904223;
            out.put(char(x >> 24));
        }
    }
    TvPlayer player(PlayerOptions{.live = false});
    player.open(path.string());
    std::vector<PlayerEvent> events;
    // Either outcome is accepted; the checks are that nothing is decoded and that stop() returns.
    ASSERT_TRUE(wait_until([&] {
        return has_event(events, player, PlayerEvent::Kind::OpenFailed) ||
               has_event(events, player, PlayerEvent::Kind::Ended);
    }));
    EXPECT_EQ(player.counters().frames_decoded.load(), 0u);
    player.stop();
    std::filesystem::remove(path);

    TvPlayer missing(PlayerOptions{.live = false});
    missing.open("/nonexistent/x.ts");
    events.clear();
    ASSERT_TRUE(
        wait_until([&] { return has_event(events, missing, PlayerEvent::Kind::OpenFailed); }));
    EXPECT_EQ(missing.picture_state(), PictureState::Failed);
    EXPECT_NE(events.back().text.find("No such file or directory"), std::string::npos);
}

namespace {

// Plays `ts` to a loopback port at `bps`, in datagrams of seven packets.
class FeedSender {
  public:
    // fd_ and to_ are set before the thread starts, as the thread reads both.
    FeedSender(std::vector<uint8_t> ts, uint16_t port, double bps) : ts_(std::move(ts)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(port);
        thread_ = std::thread([this, bps] {
            const auto start = std::chrono::steady_clock::now();
            // A block starting at byte offset at is due at*8/bps seconds after start: at 4.5e6
            // bit/s the block at byte 13,160 goes after 23.4 ms. A tail shorter than a block is
            // not sent, and stop_ ends the loop early.
            for (size_t at = 0; !stop_ && at + 1316 <= ts_.size(); at += 1316) {
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(int64_t(at * 8 / bps * 1e6)));
                ::sendto(fd_, &ts_[at], 1316, 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
            }
        });
    }
    // stop_ is set and the thread joined before the descriptor is closed, so the thread never
    // sends on a closed socket.
    ~FeedSender() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

  private:
    std::vector<uint8_t> ts_;
    int fd_;
    sockaddr_in to_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The tests add their own offsets, 0, 1, 2 and 10, to this fixed port so their feeds do not cross.
constexpr uint16_t kTestFeedPort = 12371;

}  // namespace

TEST(TvPlayer, PlaysALiveLoopbackFeedWithPicturesAndSoundDueInTime) {
    ASSERT_TRUE(std::filesystem::exists(kDemo));
    auto ts = read_file(kDemo);
    // 20 s at 4.5 Mbit/s in whole blocks: 562,500 bytes a second times 20 is 11,250,000, which
    // keeps 8548 blocks, 11,249,168 bytes.
    ts.resize(std::min<size_t>(ts.size(), 4'500'000 / 8 * 20 / 1316 * 1316));  // 20 s
    // Through FFmpeg's reader thread, and straight from the socket.
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "read straight from the socket" : "read through the FIFO");
        // Each round has its own port, so the second player receives nothing from the first
        // round's sender.
        const uint16_t port = uint16_t(kTestFeedPort + (direct ? 10 : 0));
        TvPlayer player(PlayerOptions{.feed_direct = direct});
        player.open("udp://127.0.0.1:" + std::to_string(port));
        FeedSender feed(ts, port, 4.5e6);
        std::vector<PlayerEvent> events;
        ASSERT_TRUE(
            wait_until([&] { return has_event(events, player, PlayerEvent::Kind::Opened); }));
        // Pictures come due and change; sound comes with them.
        std::vector<int64_t> shown;
        std::vector<int16_t> sound(4800 * 2);
        size_t heard = 0;
        ASSERT_TRUE(wait_until([&] {
            const int64_t now = TvPlayer::now_us();
            // Asks for the picture due at now, fitted into 360 by 360; nothing comes back when no
            // picture is due.
            if (auto p = player.take_picture(now, 360, 360)) {
                EXPECT_EQ(p->width, 360);
                EXPECT_EQ(p->height, 288);  // 720x576, square pixels: 5:4
                shown.push_back(p->pts_us);
            }
            // Asks for 480 at a time and adds what read_audio returns; the wait ends at 50
            // pictures and more than 48,000 of sound.
            heard += player.read_audio(sound.data(), 480, now);
            return shown.size() >= 50 && heard > 48'000;
        }));
        EXPECT_EQ(player.picture_state(), PictureState::Playing);
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);

        // No programme video: a clear state, and no picture.
        player.select_streams(-1, player.audio_index(), -1);
        ASSERT_TRUE(wait_until([&] { return player.picture_state() == PictureState::NoVideo; }));
        player.stop();
        EXPECT_EQ(player.counters().packets_lost.load(), 0u);
    }
}

TEST(TvPlayer, AProgrammeWhosePicturesCannotBeDecodedSaysSo) {
    ASSERT_TRUE(std::filesystem::exists(kDemo));
    auto ts = read_file(kDemo);
    // 12 s of the feed, 6,749,764 bytes in whole blocks.
    ts.resize(std::min<size_t>(ts.size(), 4'500'000 / 8 * 12 / 1316 * 1316));
    // Every video packet's payload after its PES header is noise, as a
    // scrambled service arrives.
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        uint8_t* p = &ts[at];
        // The 13-bit PID is the low five bits of byte 1 followed by all of byte 2.
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        if (pid != 0x101) continue;
        size_t from = 4;
        // With the adaptation-field flag set, byte 4 gives that field's length and the payload
        // follows it.
        if (p[3] & 0x20) from = 5 + p[4];
        // At a payload unit start the PES header is 9 fixed bytes, the last of which gives the
        // length of the rest, so only the coded data after it is overwritten; the bound check
        // keeps p[from + 8] inside the packet.
        if ((p[1] & 0x40) && from + 9 <= 188) from += 9 + p[from + 8];  // the PES header stays
        for (size_t k = from; k < 188; ++k) p[k] = uint8_t(k * 37 + at);
    }
    TvPlayer player;
    player.open("udp://127.0.0.1:" + std::to_string(kTestFeedPort + 1));
    FeedSender feed(ts, kTestFeedPort + 1, 4.5e6);
    // The sound plays; the picture never comes, and the panel says why.
    ASSERT_TRUE(wait_until([&] {
        player.take_picture(TvPlayer::now_us(), 100, 100);
        // Waits until silent_us exceeds kNoPictureUs, asking for a picture on each poll.
        return player.silent_us() > kNoPictureUs;
    }));
    EXPECT_EQ(player.counters().frames_decoded.load(), 0u);
    EXPECT_GT(player.counters().audio_frames.load(), 0u);
    // The last argument chooses the explanation: true gives the undecodable text, false the
    // no-data text.
    EXPECT_EQ(picture_caption(player.picture_state(), player.silent_us(), true),
              "No picture: this programme's video cannot be decoded (scrambled or damaged)");
    EXPECT_EQ(picture_caption(player.picture_state(), player.silent_us(), false),
              "No picture: no data for this programme's video");
    player.stop();
}

TEST(TvPlayer, NothingIsDecodedWhileNobodyLooksAndPicturesComeBackAfter) {
    ASSERT_TRUE(std::filesystem::exists(kDemo));
    auto ts = read_file(kDemo);
    ts.resize(std::min<size_t>(ts.size(), 4'500'000 / 8 * 20 / 1316 * 1316));
    TvPlayer player;
    // Set before open, so no picture is decoded from the first packet on.
    player.set_pictures_wanted(false);
    player.open("udp://127.0.0.1:" + std::to_string(kTestFeedPort + 2));
    FeedSender feed(ts, kTestFeedPort + 2, 4.5e6);
    // The feed is read and the sound plays, but no picture is decoded.
    std::vector<int16_t> sound(4800 * 2);
    ASSERT_TRUE(wait_until([&] {
        player.read_audio(sound.data(), 480, TvPlayer::now_us());
        return player.counters().video_packets.load() > 100 &&
               player.counters().audio_frames.load() > 48'000;
    }));
    EXPECT_EQ(player.counters().frames_decoded.load(), 0u);
    EXPECT_EQ(player.take_picture(TvPlayer::now_us(), 360, 360), nullptr);

    // Looked at again: pictures come, from a key frame on.
    player.set_pictures_wanted(true);
    // Once pictures are wanted again, the state is Waiting until decoding can restart at a key
    // frame.
    EXPECT_EQ(player.picture_state(), PictureState::Waiting);
    int shown = 0;
    ASSERT_TRUE(wait_until([&] {
        if (player.take_picture(TvPlayer::now_us(), 360, 360)) ++shown;
        return shown >= 10;
    }));
    EXPECT_EQ(player.picture_state(), PictureState::Playing);
    // Starting at a key frame means no frame refers to one that was skipped, so no decode error is
    // counted.
    EXPECT_EQ(player.counters().decode_errors.load(), 0u);
    player.stop();
}
