/*
 * Tests RecordingFile, which takes stream blocks through write() into a buffer that a writer
 * thread empties to disk, and stops in one of the states checked here. The cases cover an exact
 * copy that truncates an older file, a size limit cut to a 188-byte packet boundary, write
 * failures from a lowered file size limit and from /dev/full, a folder that does not exist, and a
 * buffer that fills faster than it is emptied. Each test compares the file on disk with the bytes
 * it handed in.
 */
#include "output/streaming/recording_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace zentrio;

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Deterministic bytes, so a lost, doubled or moved block shows up when the file is compared with
// the input.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + i / 188);
    return v;
}

// The process id and a rising counter keep each TempDir's folder apart, and the destructor removes
// the folder with its contents.
struct TempDir {
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("zentrio-rec-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
    std::filesystem::path path;
    static inline int counter = 0;
};

// Hands the stream in as the sender does: blocks of 1316 bytes.
size_t feed(RecordingFile& r, const std::vector<uint8_t>& s) {
    size_t taken = 0;
    for (size_t at = 0; at < s.size(); at += 1316) {
        const size_t n = std::min<size_t>(1316, s.size() - at);
        taken += r.write(&s[at], n);
    }
    return taken;
}

}  // namespace

TEST(RecordingFile, HoldsExactlyWhatWasHandedInAndTruncatesAnOldFile) {
    TempDir dir;
    const std::string path = dir.file("a.ts");
    { std::ofstream(path) << std::string(10'000'000, 'x'); }
    std::string error;
    // A small buffer, so the writer thread is kept busy while blocks arrive.
    auto rec =
        RecordingFile::create(path, {.buffer_bytes = 64 * 1316, .flush_period_ms = 1}, &error);
    ASSERT_TRUE(rec) << error;
    const auto s = pattern(2000 * 1316);
    size_t taken = 0;
    for (size_t at = 0; at < s.size(); at += 1316) {
        // Never waits: a full buffer would refuse, so hand in at its pace.
        while (rec->bytes_accepted() - rec->bytes_written() > 32 * 1316)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        taken += rec->write(&s[at], 1316);
    }
    rec->finish();
    EXPECT_EQ(taken, s.size());
    EXPECT_EQ(rec->state(), RecordingFile::State::Finished);
    EXPECT_EQ(read_all(path), s);
    EXPECT_EQ(rec->write(s.data(), 1316), 0u);  // nothing after the end
}

TEST(RecordingFile, StopsAtItsSizeLimitOnAPacketBoundary) {
    TempDir dir;
    // Each expected size is the limit rounded down to whole 188-byte packets: 13,347 bytes keeps
    // 70 packets, 13,160 bytes, and 100 bytes is less than one packet, so nothing is kept.
    struct Case {
        uint64_t limit;
        uint64_t expected;
    } cases[] = {
        {1'048'576, 1'048'576 / 188 * 188},  // 1 MB: 5577 packets
        {1316 * 10, 1316 * 10},              // on a block edge
        {1316 * 10 + 187, 1316 * 10},
        {100, 0},
    };
    const auto s = pattern(1000 * 1316);
    for (const auto& c : cases) {
        const std::string path = dir.file("limit.ts");
        std::string error;
        auto rec = RecordingFile::create(path, {.size_limit = c.limit}, &error);
        ASSERT_TRUE(rec) << error;
        const size_t taken = feed(*rec, s);
        // Checked before finish(), so the limit is seen inside write() itself.
        EXPECT_EQ(rec->state(), RecordingFile::State::LimitReached) << c.limit;
        rec->finish();
        EXPECT_EQ(taken, c.expected) << c.limit;
        const auto got = read_all(path);
        ASSERT_EQ(got.size(), c.expected) << c.limit;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), s.begin())) << c.limit;
        EXPECT_EQ(rec->state(), RecordingFile::State::LimitReached);
        EXPECT_EQ(rec->stop_reason(), "the size limit was reached");
    }
}

TEST(RecordingFile, AWriteFailureStopsItKeepingEveryWholePacketBeforeIt) {
    TempDir dir;
    const std::string path = dir.file("full.ts");
    // A file size limit stands in for a full disk: the write that crosses
    // it is cut short, the next one fails.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // 300,001 is not a multiple of 188, so the file is expected to end at 1,595 whole packets,
    // 299,860 bytes, with the part of a packet written before the failure removed.
    constexpr rlim_t kLimit = 300'001;
    std::string error;
    // The file is created before the limit is lowered, and the old limit is restored after
    // finish() and before the file is read back.
    auto rec = RecordingFile::create(path, {}, &error);
    ASSERT_TRUE(rec) << error;
    rlimit lower = old;
    lower.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
    const auto s = pattern(400 * 1316);
    feed(*rec, s);
    rec->finish();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);

    EXPECT_EQ(rec->state(), RecordingFile::State::Failed);
    EXPECT_EQ(rec->stop_reason(), "File too large");
    const auto got = read_all(path);
    EXPECT_EQ(got.size(), kLimit / 188 * 188);
    EXPECT_EQ(rec->bytes_written(), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), s.begin()));
}

TEST(RecordingFile, AFullDeviceAndAFolderThatCannotHoldTheFileAreReported) {
    std::string error;
    // /dev/full accepts the open and fails each write with ENOSPC; where it is absent, only the
    // folder case runs.
    if (std::filesystem::exists("/dev/full")) {
        auto rec = RecordingFile::create("/dev/full", {}, &error);
        ASSERT_TRUE(rec) << error;
        feed(*rec, pattern(100 * 1316));
        rec->finish();
        EXPECT_EQ(rec->state(), RecordingFile::State::Failed);
        EXPECT_EQ(rec->stop_reason(), "No space left on device");
    }
    EXPECT_EQ(RecordingFile::create("/nonexistent-folder/x.ts", {}, &error), nullptr);
    EXPECT_EQ(error, "Cannot create file \"/nonexistent-folder/x.ts\". No such file or directory.");
}

TEST(RecordingFile, ADiskTooSlowForTheStreamEndsTheRecordingRatherThanLosingPackets) {
    TempDir dir;
    std::string error;
    // The writer looks only every 10 s: the buffer fills first.
    auto rec = RecordingFile::create(
        dir.file("slow.ts"), {.buffer_bytes = 10 * 1316, .flush_period_ms = 10'000}, &error);
    ASSERT_TRUE(rec) << error;
    // The writer may empty the buffer once as it starts: 30 blocks overflow it anyway.
    const auto s = pattern(30 * 1316);
    feed(*rec, s);
    // Checked before finish(): the overflow is found while blocks are still being handed in.
    EXPECT_EQ(rec->state(), RecordingFile::State::Failed);
    EXPECT_EQ(rec->stop_reason(), "the disk does not keep up with the stream");
    rec->finish();
    const auto got = read_all(dir.file("slow.ts"));
    // At least one full buffer of 10 blocks and at most 20, which allows for one emptying as the
    // writer starts; the file keeps whole blocks matching the input.
    EXPECT_GE(got.size(), 10u * 1316);
    EXPECT_LE(got.size(), 20u * 1316);
    EXPECT_EQ(got.size() % 1316, 0u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), s.begin()));
}
