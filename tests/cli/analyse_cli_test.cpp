// End-to-end runs of zentrio-analyse on real captures.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/streams.h"

namespace {

struct Result {
    int exit_code = -1;
    std::string out;
};

Result run_cli(const std::string& args) {
    const std::string cmd =
        std::string(ZENTRIO_BINARY_DIR) + "/cli/zentrio-analyse " + args + " 2>/dev/null";
    Result r;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    const int status = pclose(f);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::map<int, int> count_pids(const std::vector<uint8_t>& data) {
    std::map<int, int> counts;
    for (size_t i = 0; i + 188 <= data.size(); i += 188) {
        if (data[i] != 0x47 || (data[i + 1] & 0x80)) continue;
        ++counts[((data[i + 1] & 0x1F) << 8) | data[i + 2]];
    }
    return counts;
}

}  // namespace

TEST(AnalyseCli, PerPidPacketCountsMatchTheCaptures) {
    for (const char* name : {"tsduck/test-025.ts", "tsduck/test-108.ts", "misc/astra-canalplus-si.ts"}) {
        const std::string path = zentrio::test::stream_path(name);
        const auto data = zentrio::test::read_file(path);
        ASSERT_FALSE(data.empty()) << path;
        const Result r = run_cli("--json " + path);
        ASSERT_EQ(r.exit_code, 0) << name;
        const auto j = nlohmann::json::parse(r.out);
        std::map<int, int> got;
        for (const auto& p : j["pids"]) got[p["pid"].get<int>()] = p["packets"].get<int>();
        EXPECT_EQ(got, count_pids(data)) << name;
        EXPECT_EQ(j["packets"].get<size_t>(), data.size() / 188) << name;
        EXPECT_EQ(j["source"], path);
    }
}

TEST(AnalyseCli, KnownFaultsOfACaptureAreCounted) {
    // This capture has seven real continuity breaks.
    const Result r = run_cli("--json " + zentrio::test::stream_path("misc/astra-canalplus-si.ts"));
    ASSERT_EQ(r.exit_code, 0);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["tr101290"]["1.4 Continuity_count_error"].get<int>(), 7);
    EXPECT_EQ(j["tr101290"]["Priority Level 1"].get<int>(), 7);
    EXPECT_TRUE(j["tr101290"].contains("1.5.\u0430 PMT_error_2"));
    EXPECT_TRUE(j["tr101290"].contains("Miscellanous"));
}

TEST(AnalyseCli, ReadsStdinAndRejectsBadInput) {
    const std::string ts = zentrio::test::stream_path("tsduck/test-026.ts");
    const Result piped = run_cli("--json - < " + ts);
    ASSERT_EQ(piped.exit_code, 0);
    EXPECT_EQ(nlohmann::json::parse(piped.out)["packets"].get<int>(), 1000160 / 188);

    EXPECT_EQ(run_cli("--bogus " + ts).exit_code, 2);
    EXPECT_EQ(run_cli("").exit_code, 2);
    EXPECT_EQ(run_cli("--transfer x " + ts).exit_code, 2);
    EXPECT_EQ(run_cli("/no/such/file.ts").exit_code, 1);
    EXPECT_EQ(run_cli(std::string(ZENTRIO_TEST_DATA_DIR) + "/not_a_stream.txt").exit_code, 1);
    EXPECT_EQ(run_cli("/dev/null").exit_code, 1);
}
