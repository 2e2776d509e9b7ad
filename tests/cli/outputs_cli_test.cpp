// zentrio-analyse --forward and --record: the window's sender, headless.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/cli_runner.h"
#include "tests/support/streams.h"

namespace {

using Result = zentrio::test::CommandResult;
using zentrio::test::run_cli;

// A loopback socket on a port of the system's choice.
struct Receiver {
    // The socket is created in the member initializer, before the constructor body runs;
    // SOCK_CLOEXEC keeps it out of child processes.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    Receiver() {
        // SO_RCVBUFFORCE needs privilege on Linux; its result is ignored, so without privilege the
        // default receive buffer stays in place.
        const int buffer = 32 * 1024 * 1024;
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Binding to port 0 lets the kernel pick one, which getsockname reads back; on any failure
        // `port` stays 0, which the test checks.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Receiver() { ::close(fd); }
    // Every datagram until none came for `quiet_ms`, after the first.
    std::vector<std::vector<uint8_t>> take(int first_ms, int quiet_ms) const {
        std::vector<std::vector<uint8_t>> got;
        uint8_t d[2048];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // A poll timeout or error ends the collection and returns what has arrived so far.
            if (::poll(&p, 1, got.empty() ? first_ms : quiet_ms) <= 0) return got;
            // 2048 bytes hold the 1316-byte datagrams expected here.
            const ssize_t n = ::recv(fd, d, sizeof d, 0);
            if (n > 0) got.emplace_back(d, d + n);
        }
    }
};

std::vector<uint8_t> whole_packets(std::vector<uint8_t> bytes) {
    // Drops a partial packet at the end, as the analysed stream does.
    bytes.resize(bytes.size() - bytes.size() % 188);
    return bytes;
}

}  // namespace

TEST(AnalyseCliOutputs, RecordsAndForwardsExactlyTheAnalysedStream) {
    ZENTRIO_NEEDS_CAPTURES();
    const std::string capture = zentrio::test::stream_path("tsduck/test-108.ts");
    const std::vector<uint8_t> expected = whole_packets(zentrio::test::read_file(capture));
    const std::string record = std::string(ZENTRIO_BINARY_DIR) + "/outputs-cli-test.ts";
    // Removes any recording left by an earlier run so a stale file cannot pass.
    std::remove(record.c_str());

    Receiver far_end;
    ASSERT_NE(far_end.port, 0);
    // Draining runs alongside the tool, so datagrams are taken while they are still being sent; it
    // waits up to 20 s for the first and stops after 2 s of silence.
    auto received = std::async(std::launch::async, [&] { return far_end.take(20000, 2000); });
    const Result r = run_cli("--json --forward udp://127.0.0.1:" + std::to_string(far_end.port) +
                             " --record " + record + " " + capture);
    ASSERT_EQ(r.exit_code, 0);
    const auto j = nlohmann::json::parse(r.out);

    // The recording: byte for byte what was analysed.
    EXPECT_EQ(zentrio::test::read_file(record), expected);
    EXPECT_EQ(j["outputs"]["record"]["bytes"].get<uint64_t>(), expected.size());
    EXPECT_TRUE(j["outputs"]["record"]["stopped"].is_null());

    // The datagrams: seven packets each (the last one what is left), in order.
    const auto datagrams = received.get();
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < datagrams.size(); ++i) {
        if (i + 1 < datagrams.size()) {
            // 1316 = 7 × 188.
            ASSERT_EQ(datagrams[i].size(), 1316u) << i;
        }
        joined.insert(joined.end(), datagrams[i].begin(), datagrams[i].end());
    }
    EXPECT_EQ(joined, expected);
    // The count the tool reports must match what arrived.
    EXPECT_EQ(j["outputs"]["forward"]["datagrams"].get<uint64_t>(), datagrams.size());
    EXPECT_EQ(j["outputs"]["forward"]["refused"].get<uint64_t>(), 0u);
    std::remove(record.c_str());
}

TEST(AnalyseCliOutputs, AFullDiskEndsTheRecordingWithItsReasonAndBadDestinationsAreRefused) {
    ZENTRIO_NEEDS_CAPTURES();
    const std::string capture = zentrio::test::stream_path("tsduck/test-026.ts");
    // Writes to /dev/full fail with "No space left on device".
    if (std::filesystem::exists("/dev/full")) {
        // The report still comes, the run fails.
        const Result r = run_cli("--json --record /dev/full " + capture);
        EXPECT_EQ(r.exit_code, 1);
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["outputs"]["record"]["bytes"].get<uint64_t>(), 0u);
        EXPECT_NE(j["outputs"]["record"]["stopped"].get<std::string>().find("No space"),
                  std::string::npos);
    }
    // A destination that cannot be opened fails the run with 1, unlike the malformed URLs below,
    // which count as bad command lines and give 2.
    EXPECT_EQ(run_cli("--record /no/such/folder/x.ts " + capture).exit_code, 1);
    // Only dotted addresses and real ports: no name is looked up.
    for (const char* url :
         {"udp://localhost:1234", "udp://127.0.0.1", "udp://127.0.0.1:0", "udp://127.0.0.1:65536",
          "tcp://127.0.0.1:1234", "127.0.0.1:1234", "udp://127.0.0.1:12x"})
        EXPECT_EQ(run_cli(std::string("--forward ") + url + " " + capture).exit_code, 2) << url;
}
