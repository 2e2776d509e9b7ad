#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "output/udp_sender/brodcast_thread.h"
#include "output/udp_sender/udp_sender_loop.h"
#include "output/udp_sender/udp_socket.h"
#include "tests/support/packet_builder.h"

using namespace zentrio;

namespace {

// Records what it is given; fails when told to.
class RecordingSink final : public BlockSink {
  public:
    explicit RecordingSink(const Clock* clock = nullptr) : clock_(clock) {}
    size_t write(const uint8_t* d, size_t n) override {
        std::lock_guard g(m);
        if (fail) return 0;
        blocks.emplace_back(d, d + n);
        if (clock_) times.push_back(clock_->micros());
        return n;
    }
    void write_blocks(const uint8_t* d, size_t n, size_t count, size_t* taken) override {
        {
            std::lock_guard g(m);
            handed.push_back(count);
        }
        BlockSink::write_blocks(d, n, count, taken);
    }
    std::string last_error() const override { return fail ? "refused" : ""; }
    size_t count() {
        std::lock_guard g(m);
        return blocks.size();
    }
    std::mutex m;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<int64_t> times;
    std::vector<size_t> handed;  // blocks per write_blocks()
    bool fail = false;

  private:
    const Clock* clock_;
};

// Packets whose payload says where in the stream they are.
std::vector<uint8_t> numbered_stream(size_t packets, uint32_t first = 0) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < packets; ++i) {
        const uint32_t n = first + uint32_t(i);
        std::vector<uint8_t> payload(184);
        for (size_t k = 0; k < payload.size(); ++k) payload[k] = uint8_t(n * 7 + k);
        std::memcpy(payload.data(), &n, sizeof n);
        test::append(out, test::make_packet({.pid = 0x100, .cc = uint8_t(n), .payload = payload}));
    }
    return out;
}

struct Fixture {
    explicit Fixture(double interval_us = 100) : state(clock, 1 << 20) {
        state.values.acquisition_running = true;
        state.values.udp_interval_us = interval_us;
    }
    // Appends as the reader does, and commits.
    void store(const std::vector<uint8_t>& bytes) {
        store_append(state.store, bytes.data(), int32_t(bytes.size()));
        std::unique_lock lock(state.store_lock);
        state.store.valid_end = state.store.write_pos;
    }
    UdpSenderLoop make(std::shared_ptr<BlockSink> tv) {
        return UdpSenderLoop(state, clock, std::move(tv),
                             [this](int64_t us) { clock.advance_us(us); });
    }
    ManualClock clock{0};
    AnalysisState state;
};

void run_passes(UdpSenderLoop& loop, int n) {
    for (int i = 0; i < n; ++i) loop.pass();
}

}  // namespace

TEST(UdpSender, NothingGoesBeforeTheReaderHasStartedTheRunAndMeasuredARate) {
    Fixture f(0);
    f.store(numbered_stream(70));
    auto tv = std::make_shared<RecordingSink>();
    UdpSenderLoop loop = f.make(tv);
    run_passes(loop, 50);
    EXPECT_EQ(tv->count(), 0u);
    // The rate arrives: the sender starts at the beginning of the generation.
    f.state.values.udp_interval_us = 100;
    run_passes(loop, 20);
    ASSERT_GE(tv->count(), 1u);
    EXPECT_EQ(tv->blocks[0],
              std::vector<uint8_t>(f.state.store.data(), f.state.store.data() + 1316));

    // A new run: the store and the rate are still the last run's until the
    // reader has started the store over.
    f.state.values.run_serial = 1;
    const size_t before = tv->count();
    run_passes(loop, 50);
    EXPECT_EQ(tv->count(), before);
    const auto fresh = numbered_stream(7, 500);
    {
        std::unique_lock lock(f.state.store_lock);
        f.state.store.write_pos = f.state.store.valid_end = 0;
        f.state.store.reset_serial = 1;
    }
    f.store(fresh);
    run_passes(loop, 3);
    ASSERT_EQ(tv->count(), before + 1);
    EXPECT_EQ(tv->blocks.back(), fresh);
}

TEST(UdpSender, FirstBlockAtOnceThenOneGroupPerWakeUpWithBoundedBursts) {
    Fixture f(100);
    f.store(numbered_stream(7 * 400));
    auto tv = std::make_shared<RecordingSink>(&f.clock);
    UdpSenderLoop loop = f.make(tv);
    // A block every 100 us: a group of kGroupBlocks goes at the first one's due time,
    // none later than its own and none more than kGroupBlocks - 1 intervals early.
    const size_t group = size_t(kGroupBlocks);
    while (tv->count() < 3 * group) loop.pass();
    for (size_t i = 0; i < 3 * group; ++i)
        EXPECT_EQ(tv->times[i], int64_t(i / group * group * 100)) << i;

    // A stall of 50 ms: the backlog leaves as one burst of at most
    // kMaxBurstUs of the stream with its group, then the pace is back.
    f.clock.advance_us(50'000);
    const int64_t woke = f.clock.micros();
    const size_t before = tv->count();
    const size_t burst_blocks = size_t(kMaxBurstUs / 100 + 1) + group - 1;
    while (tv->count() < before + burst_blocks + group) loop.pass();
    size_t burst = 0;
    for (size_t i = before; i < tv->times.size() && tv->times[i] == woke; ++i) ++burst;
    EXPECT_EQ(burst, burst_blocks);
    for (size_t i = before + burst; i < tv->times.size(); ++i)
        EXPECT_EQ(tv->times[i], woke + int64_t(group * 100)) << i;
    // Every block in stream order, none lost.
    for (size_t i = 0; i < tv->blocks.size(); ++i)
        ASSERT_EQ(0, std::memcmp(tv->blocks[i].data(), f.state.store.data() + i * 1316, 1316)) << i;
}

TEST(UdpSender, ABacklogOfMoreThanAQuarterSecondGoesOutAtOnceThenThePace) {
    // 1 ms a block: the backlog limit is 250 blocks.
    Fixture f(1000);
    f.store(numbered_stream(7 * 600));
    auto tv = std::make_shared<RecordingSink>(&f.clock);
    UdpSenderLoop loop = f.make(tv);
    while (tv->count() < 400) loop.pass();
    size_t at_once = 0;
    while (at_once < tv->times.size() && tv->times[at_once] == 0) ++at_once;
    // Until no more than the limit is left behind the writer, and the rest
    // of that block's group.
    EXPECT_EQ(600 - at_once, size_t(kMaxBacklogUs / 1000) - size_t(kGroupBlocks - 1));
    // Then a group of kGroupBlocks every kGroupBlocks blocks' time.
    for (size_t i = at_once; i < tv->times.size(); ++i)
        ASSERT_EQ(tv->times[i], int64_t((i - at_once) / kGroupBlocks + 1) * kGroupBlocks * 1000)
            << i;
}

TEST(UdpSender, AtALowRateAGroupSpansAtMostItsTime) {
    // 5 Mbit/s: a block every 2.1 ms; a group spans no more than kGroupUs.
    const double interval = 1316 * 8 / 5e6 * 1e6;
    Fixture f(interval);
    f.store(numbered_stream(7 * 100));
    auto tv = std::make_shared<RecordingSink>(&f.clock);
    int wake_ups = 0, waits = 0;
    UdpSenderLoop counted(
        f.state, f.clock, tv,
        [&](int64_t us) {
            ++wake_ups;
            f.clock.advance_us(us);
        },
        [&](uint32_t, int64_t timeout_us) {
            ++waits;
            EXPECT_EQ(timeout_us, kCaughtUpWaitUs);
            f.clock.advance_us(timeout_us);
        });
    while (tv->count() < 60) counted.pass();
    for (size_t i = 0; i < tv->times.size(); ++i) {
        const double due = double(i) * interval;
        EXPECT_LE(double(tv->times[i]), due + 1) << i;  // never late
        EXPECT_GE(double(tv->times[i]), due - double(kGroupUs)) << i;
    }
    // Five blocks a wake-up, not one, and each group handed over at once.
    EXPECT_LE(wake_ups, 60 / 4);
    size_t group_starts = 0;
    for (size_t i = 0; i < tv->times.size(); ++i)
        group_starts += i == 0 || tv->times[i] != tv->times[i - 1];
    EXPECT_EQ(tv->handed.size(), group_starts);
    size_t handed = 0;
    for (const size_t n : tv->handed) handed += n;
    EXPECT_EQ(handed, tv->count());

    // Caught up with the reader: each pass is one wait for its next commit,
    // neither a sleep until the next block would be due nor a poll.
    while (tv->count() < 100) counted.pass();
    const int sleeps_before = wake_ups, waits_before = waits;
    for (int i = 0; i < 3; ++i) counted.pass();
    EXPECT_EQ(wake_ups, sleeps_before);
    EXPECT_EQ(waits - waits_before, 3);
}

TEST(UdpSender, CaughtUpItWaitsForTheReadersCommitInsteadOfPolling) {
    Fixture f(100);
    f.store(numbered_stream(7 * 2));
    auto tv = std::make_shared<RecordingSink>(&f.clock);
    int sleeps = 0;
    std::vector<uint32_t> waited_on;
    UdpSenderLoop loop(
        f.state, f.clock, tv,
        [&](int64_t us) {
            ++sleeps;
            f.clock.advance_us(us);
        },
        [&](uint32_t seen, int64_t timeout_us) {
            waited_on.push_back(seen);
            EXPECT_EQ(timeout_us, kCaughtUpWaitUs);
            // The reader's next transfer lands while the sender waits.
            f.clock.advance_us(20'000);
            if (waited_on.size() == 1) {
                f.store(numbered_stream(7 * 3, 14));
                f.state.store.commits.ring();
            }
        });
    const uint32_t before_commit = f.state.store.commits.seen();
    // Both blocks go at once, then nothing is left: one wait on the commit
    // word as it read before the sender looked, and no sleep.
    while (waited_on.empty()) loop.pass();
    ASSERT_EQ(tv->count(), 2u);
    EXPECT_EQ(waited_on, std::vector<uint32_t>{before_commit});
    EXPECT_EQ(sleeps, 0);
    // What the commit brought is overdue by then: it goes at the next
    // passes, in order and together, without a sleep.
    while (tv->count() < 5) loop.pass();
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(tv->handed, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(tv->blocks[2], std::vector<uint8_t>(f.state.store.data() + 2 * 1316,
                                                  f.state.store.data() + 3 * 1316));
}

TEST(UdpSender, GenerationsPartialBlocksAndLapping) {
    Fixture f(100);
    auto tv = std::make_shared<RecordingSink>();
    UdpSenderLoop loop = f.make(tv);
    const auto stream = numbered_stream(7 * 4);
    f.store(stream);
    run_passes(loop, 20);
    ASSERT_EQ(tv->count(), 4u);

    // Half a block in the generation being written waits for the rest.
    f.store(numbered_stream(3, 1000));
    run_passes(loop, 20);
    EXPECT_EQ(tv->count(), 4u);
    f.store(numbered_stream(4, 1003));
    run_passes(loop, 20);
    EXPECT_EQ(tv->count(), 5u);

    // The writer wraps exactly here: the next block is the new generation's first.
    {
        std::unique_lock lock(f.state.store_lock);
        f.state.store.store_generation = 1;
        f.state.store.prev_generation_end = 5 * 1316;
        f.state.store.write_pos = f.state.store.valid_end = 0;
    }
    const auto next = numbered_stream(7, 2000);
    f.store(next);
    run_passes(loop, 20);
    ASSERT_EQ(tv->count(), 6u);
    EXPECT_EQ(tv->blocks[5], next);
    EXPECT_EQ(loop.counters().lapped.load(), 0u);

    // Two wraps later the sender has been overtaken: it starts again at the
    // current generation's beginning and says so in the log.
    {
        std::unique_lock lock(f.state.store_lock);
        f.state.store.store_generation = 3;
        f.state.store.prev_generation_end = 100 * 1316;
        f.state.store.write_pos = f.state.store.valid_end = 0;
    }
    const auto third = numbered_stream(14, 3000);
    f.store(third);
    run_passes(loop, 20);
    ASSERT_EQ(tv->count(), 8u);
    EXPECT_EQ(tv->blocks[6], std::vector<uint8_t>(third.begin(), third.begin() + 1316));
    EXPECT_EQ(loop.counters().lapped.load(), 1u);
    EXPECT_EQ(f.state.log_list.snapshot().back(), "UDP;lapped;1;1316;3");

    // The end of an input: the last partial block goes too.
    f.store(numbered_stream(2, 4000));
    loop.set_drain(true);
    run_passes(loop, 20);
    ASSERT_EQ(tv->count(), 9u);
    EXPECT_EQ(tv->blocks.back().size(), 2u * 188);
    EXPECT_TRUE(loop.caught_up());
}

TEST(UdpSender, DestinationsChangeBetweenBlocksAndOneFailureCostsTheOthersNothing) {
    // A block per group's span: each is a group of its own. The blocks are
    // stored as they are wanted, so no backlog hurries them.
    Fixture f{double(kGroupUs)};
    uint32_t stored = 0;
    auto store_blocks = [&](uint32_t n) {
        f.store(numbered_stream(7 * n, 7 * stored));
        stored += n;
    };
    auto tv = std::make_shared<RecordingSink>();
    auto forward = std::make_shared<RecordingSink>();
    auto record = std::make_shared<RecordingSink>();
    UdpSenderLoop loop = f.make(tv);
    store_blocks(2);
    while (tv->count() < 2) loop.pass();
    EXPECT_EQ(loop.sent_bytes(), 2u * 1316);  // without a destination: the TV feed's

    loop.reset_sent_bytes();
    loop.set_destinations({forward, record});
    store_blocks(3);
    while (tv->count() < 5) loop.pass();
    EXPECT_EQ(forward->count(), 3u);
    EXPECT_EQ(record->count(), 3u);
    EXPECT_EQ(loop.sent_bytes(), 3u * 1316);

    // The TV feed and the forwarding fail; the recording goes on, but the
    // block is not counted as sent.
    tv->fail = forward->fail = true;
    store_blocks(2);
    while (loop.counters().blocks.load() < 7) loop.pass();
    EXPECT_EQ(record->count(), 5u);
    EXPECT_EQ(loop.counters().forward_errors.load(), 2u);
    EXPECT_EQ(loop.counters().tv_errors.load(), 2u);
    EXPECT_EQ(loop.sent_bytes(), 3u * 1316);

    tv->fail = forward->fail = false;
    loop.set_destinations({});
    store_blocks(1);
    while (tv->count() < 6) loop.pass();
    EXPECT_EQ(record->count(), 5u);
    EXPECT_EQ(forward->count(), 3u);
    // The stream went on in order on the TV feed across all of it.
    EXPECT_EQ(0, std::memcmp(tv->blocks.back().data(), f.state.store.data() + 7 * 1316, 1316));
}

TEST(UdpSocket, RefusesWhatIsNotADottedAddressOrAPort) {
    std::string error;
    EXPECT_EQ(UdpSocket::open("localhost", "127.0.0.1", 1234, &error), nullptr);
    EXPECT_NE(error.find("localhost"), std::string::npos);
    EXPECT_EQ(UdpSocket::open("127.0.0.1", "10.0.0.256", 1234, &error), nullptr);
    EXPECT_EQ(UdpSocket::open("127.0.0.1", "127.0.0.1", 0, &error), nullptr);
    EXPECT_NE(UdpSocket::open("127.0.0.1", "127.0.0.1", 9, &error), nullptr);
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "01.2.3.4", " 1.2.3.4", "1.2.3.4 "})
        EXPECT_FALSE(parse_ipv4(bad)) << bad;
    uint32_t a = 0;
    EXPECT_TRUE(parse_ipv4("192.168.1.20", &a));
    EXPECT_EQ(a, 0xC0A80114u);
}

namespace {

// A loopback socket of the test, with room for seconds of a fast stream.
struct Receiver {
    Receiver() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int size = 64 * 1024 * 1024;
        // Beyond the system's cap where the test may; the cap otherwise.
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Receiver() { ::close(fd); }
    int fd;
    uint16_t port;
};

}  // namespace

// Blocks handed over together arrive as datagrams of their own, in order,
// also past the most one system call takes; a datagram the system refuses
// is reported for each block and the call ends.
TEST(UdpSocket, WriteBlocksSendsEachBlockAsADatagramInOrder) {
    Receiver rx;
    std::string error;
    auto socket = UdpSocket::open("127.0.0.1", "127.0.0.1", rx.port, &error);
    ASSERT_TRUE(socket) << error;
    constexpr size_t kBlocks = 70;
    const auto stream = numbered_stream(7 * kBlocks);
    std::vector<size_t> taken(kBlocks, 99);
    socket->write_blocks(stream.data(), 1316, kBlocks, taken.data());
    EXPECT_THAT(taken, testing::Each(1316u));
    std::vector<uint8_t> d(2048);
    for (size_t i = 0; i < kBlocks; ++i) {
        pollfd p{rx.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << i;
        ASSERT_EQ(::recv(rx.fd, d.data(), d.size(), 0), 1316) << i;
        ASSERT_EQ(0, std::memcmp(d.data(), &stream[i * 1316], 1316)) << i;
    }

    const std::vector<uint8_t> too_large(3 * 70'000);
    std::vector<size_t> refused(3, 99);
    socket->write_blocks(too_large.data(), 70'000, 3, refused.data());
    EXPECT_THAT(refused, testing::Each(0u));
    EXPECT_FALSE(socket->last_error().empty());
}

TEST(UdpSender, ForwardsEveryPacketInOrderToALoopbackSocketAt100Mbits) {
    constexpr double kRate = 100e6;
    constexpr int kSeconds = 30;
    constexpr size_t kTransfer = 1'048'576 / 188 * 188;
    const size_t transfers = size_t(kRate / 8 * kSeconds / kTransfer);
    const auto stream = numbered_stream(transfers * kTransfer / 188);

    SteadyClock clock;
    AnalysisState state(clock);
    Receiver rx;
    std::string error;
    std::shared_ptr<BlockSink> forward = UdpSocket::open("127.0.0.1", "127.0.0.1", rx.port, &error);
    ASSERT_TRUE(forward) << error;

    // What arrives is compared as it arrives: the stream's bytes, in order.
    std::atomic<bool> done{false};
    std::atomic<uint64_t> received{0}, mismatches{0};
    std::thread reader([&] {
        std::vector<uint8_t> d(2048);
        size_t at = 0;
        while (!done) {
            pollfd p{rx.fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(rx.fd, d.data(), d.size(), 0);
            if (n <= 0) continue;
            if (at + size_t(n) > stream.size() ||
                std::memcmp(d.data(), &stream[at], size_t(n)) != 0)
                ++mismatches;
            at += size_t(n);
            received += uint64_t(n);
        }
    });

    state.values.acquisition_running = true;
    TBrodcastThread sender(state, clock, nullptr);
    sender.set_destinations({forward, nullptr});
    // The reader's part: a transfer every 1/12 s or so, and the interval it measures.
    const auto start = std::chrono::steady_clock::now();
    for (size_t t = 0; t < transfers; ++t) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(int64_t((t + 1) * kTransfer * 8 / kRate * 1e6)));
        store_append(state.store, &stream[t * kTransfer], int32_t(kTransfer));
        std::unique_lock lock(state.store_lock);
        state.store.valid_end = state.store.write_pos;
        state.values.udp_interval_us = 1316 * 8 / kRate * 1e6 * (1 - 0.0025);
    }
    // Everything stored goes out; the bound is only there to catch a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received < stream.size() / 1316 * 1316 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sender.terminate();
    sender.wait_for();
    done = true;
    reader.join();
    EXPECT_EQ(received.load(), stream.size() / 1316 * 1316);
    EXPECT_EQ(mismatches.load(), 0u);
    EXPECT_EQ(sender.loop().counters().forward_errors.load(), 0u);
    EXPECT_TRUE(sender.sender_finished());
}
