// End-to-end runs of zentrio-analyse on real captures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    for (const char* name :
         {"tsduck/test-025.ts", "tsduck/test-108.ts", "misc/astra-canalplus-si.ts"}) {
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

namespace {

bool have_ffprobe() {
    return std::system("command -v ffprobe > /dev/null 2>&1") == 0;
}

// program_num -> (pmt_pid, service_name) as ffprobe lists them (none when
// it finds no stream it can open, as with a capture of two packets).
std::map<int, std::pair<int, std::string>> ffprobe_programs(const std::string& path) {
    std::map<int, std::pair<int, std::string>> out;
    FILE* f =
        popen(("ffprobe -v quiet -show_programs -of json '" + path + "' 2>/dev/null").c_str(), "r");
    if (!f) return out;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    pclose(f);
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return out;
    for (const auto& p : j.value("programs", nlohmann::json::array())) {
        std::string name;
        if (p.contains("tags")) name = p["tags"].value("service_name", "");
        out[p["program_num"].get<int>()] = {p["pmt_pid"].get<int>(), name};
    }
    return out;
}

bool is_ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

}  // namespace

TEST(AnalyseCli, EveryCaptureListsTheServicesFfprobeFinds) {
    if (!have_ffprobe()) GTEST_SKIP() << "ffprobe not installed";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(ZENTRIO_STREAMS_DIR))
        if (e.is_regular_file() && e.path().extension() == ".ts")
            files.push_back(e.path().string());
    ASSERT_GE(files.size(), 10u);
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        const Result r = run_cli("--json '" + path + "'");
        ASSERT_EQ(r.exit_code, 0);
        const auto j = nlohmann::json::parse(r.out);
        ASSERT_TRUE(j["services"].is_array());
        ASSERT_TRUE(j["tables"].is_object());
        EXPECT_EQ(j["decoder"]["packets"].get<uint64_t>(), j["packets"].get<uint64_t>());
        std::map<int, std::pair<int, std::string>> ours;
        for (const auto& s : j["services"])
            ours[s["id"].get<int>()] = {s["pmt_pid"].get<int>(), s["name"].get<std::string>()};
        const auto theirs = ffprobe_programs(path);
        for (const auto& [id, info] : theirs) {
            ASSERT_TRUE(ours.count(id)) << "service " << id;
            EXPECT_EQ(ours[id].first, info.first) << "service " << id;
            // Names in other character tables need the program's DVB text decoder.
            if (is_ascii(info.second)) {
                EXPECT_EQ(ours[id].second, info.second) << "service " << id;
            }
        }
    }
}

TEST(AnalyseCli, TablesOfTheFrenchMultiplex) {
    const Result r = run_cli("--json " + zentrio::test::stream_path("tsduck/test-184.ts"));
    ASSERT_EQ(r.exit_code, 0);
    const auto t = nlohmann::json::parse(r.out)["tables"];
    EXPECT_EQ(t["nit"]["table_id"], 0x40);
    EXPECT_EQ(t["nit"]["network_name"], "F");
    EXPECT_EQ(t["pat"]["transport_stream_id"], 4);
    EXPECT_EQ(t["tdt"]["utc_time"], "2019-01-22 12:52:09");
    EXPECT_EQ(t["tot"]["country_code"], "FRA");
    EXPECT_EQ(t["tot"]["local_time_offset"], "+01:00");
    EXPECT_EQ(t["tot"]["next_time_offset"], "+02:00");
    EXPECT_EQ(t["tot"]["time_of_change"], "2019-03-31 01:00:00");
    EXPECT_EQ(t["sdt"]["table_id"], 0x42);
    EXPECT_EQ(t["sdt"]["services"], 5);
}

TEST(AnalyseCli, PidClassesComeFromTheTables) {
    const Result r = run_cli("--json " + zentrio::test::stream_path("tsduck/test-026.ts"));
    ASSERT_EQ(r.exit_code, 0);
    const auto j = nlohmann::json::parse(r.out);
    std::map<int, std::pair<int, int>> kinds;  // pid -> (kind, stream_type)
    for (const auto& p : j["pids"]) kinds[p["pid"]] = {p["kind"], p["stream_type"]};
    EXPECT_EQ(kinds[110].second, 128);  // the PMT
    EXPECT_TRUE(kinds[110].first & 2);
    EXPECT_TRUE(kinds[120].first & 1);  // the PCR PID
    const auto& svc = j["services"].at(0);
    EXPECT_EQ(svc["name"], "France 2");
    EXPECT_EQ(svc["pcr_pid"], 120);
    EXPECT_EQ(svc["streams"].size(), 6u);
    EXPECT_FALSE(svc["scrambled"].get<bool>());
}

namespace {

nlohmann::json analyse_json(const std::string& args) {
    const Result r = run_cli("--json " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

const nlohmann::json* find_pid(const nlohmann::json& j, int pid) {
    for (const auto& p : j["pids"])
        if (p["pid"] == pid) return &p;
    return nullptr;
}

std::string read_text(const std::string& path) {
    const auto bytes = zentrio::test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// UTF-16LE bytes of an ASCII text.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

TEST(AnalyseCli, RatesPcrAndPtsAgreeWithTheReferenceAnalysis) {
    // Reference: 4,963,330 bit/s; PID 0x100 carries the PCRs (86 intervals of 87),
    // video 4096 has 75 PTS, audio 4097 has 123.
    const auto j = analyse_json(zentrio::test::stream_path("tsduck/test-025.ts"));
    EXPECT_NEAR(j["rates"]["overall"].get<double>(), 4'963'330, 4'963'330 * 0.005);
    EXPECT_NEAR(j["rates"]["pcr_ts_rate"].get<double>(), 4'963'330, 4'963'330 * 0.005);
    const auto* pcr = find_pid(j, 256);
    ASSERT_NE(pcr, nullptr);
    ASSERT_TRUE(pcr->contains("pcr"));
    EXPECT_GE((*pcr)["pcr"]["count"].get<int>(), 85);
    EXPECT_LE((*pcr)["pcr"]["count"].get<int>(), 87);
    EXPECT_LE((*pcr)["pcr"]["max_interval_ms"].get<int>(), 100);
    EXPECT_EQ((*find_pid(j, 4096))["pts"].get<int>(), 75);
    EXPECT_EQ((*find_pid(j, 4097))["pts"].get<int>(), 123);
    EXPECT_EQ(j["tr101290"]["2.5 PTS_error"].get<int>(), 0);
    EXPECT_EQ(j["tr101290"]["2.3a PCR_repetition_error"].get<int>(), 0);

    const auto fr2 = analyse_json(zentrio::test::stream_path("tsduck/test-026.ts"));
    EXPECT_NEAR(fr2["rates"]["overall"].get<double>(), 7'155'787, 7'155'787 * 0.005);
    // A clean multiplex: no indicator at all.
    const auto mux = analyse_json(zentrio::test::stream_path("tsduck/test-108.ts"));
    for (const auto& [row, count] : mux["tr101290"].items()) EXPECT_EQ(count.get<int>(), 0) << row;
}

TEST(AnalyseCli, WritesPcrSamplesAsCsv) {
    const std::string csv = std::string(ZENTRIO_BINARY_DIR) + "/pcr-samples-test.csv";
    std::remove(csv.c_str());
    const Result r = run_cli("--pcr-samples 520 --pcr-csv " + csv + " " +
                             zentrio::test::stream_path("tsduck/test-108.ts"));
    ASSERT_EQ(r.exit_code, 0);
    const auto bytes = zentrio::test::read_file(csv);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("time,accuracy_ns\r\n", 0), 0u);
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 30);
    EXPECT_EQ(
        run_cli("--pcr-csv x.csv " + zentrio::test::stream_path("tsduck/test-108.ts")).exit_code,
        2);
}

TEST(AnalyseCli, LiveRunOnTheEmulatedReceiver) {
    const std::string plan = std::string(ZENTRIO_SOURCE_DIR) + "/demo/demo-plan.ini";
    const auto j = analyse_json("--source emulator:" + plan + "#T-France2 --duration 3");
    ASSERT_TRUE(j.contains("receiver"));
    EXPECT_TRUE(j["receiver"]["lock"].get<bool>());
    EXPECT_EQ(j["receiver"]["usb_status"].get<int>(), 0);
    EXPECT_EQ(j["receiver"]["frontend_status"].get<int>(), 0);
    ASSERT_EQ(j["services"].size(), 1u);
    EXPECT_EQ(j["services"][0]["name"], "France 2");
#if !defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer the reader runs several times slower than the
    // real-time playout it reads, and the receiver's FIFO overflows as a real
    // one would: only the threads' behaviour is checked there.
    EXPECT_EQ(j["tr101290"]["1.4 Continuity_count_error"].get<int>(), 0);
    EXPECT_GT(j["packets"].get<int>(), 5000);
#endif
    EXPECT_EQ(run_cli("--source emulator:/no/such/plan.ini#1 --duration 1").exit_code, 1);
    EXPECT_EQ(run_cli("--source tuner:0").exit_code, 1);
}

// The whole Tables view after each capture, reviewed once by hand.
TEST(AnalyseCli, TablesTreeMatchesTheReviewedTrees) {
    for (const char* name : {"tsduck/test-108.ts", "tsduck/test-184.ts", "tsduck/test-018.ts",
                             "misc/astra-canalplus-si.ts"}) {
        const std::string stem = std::filesystem::path(name).stem().string();
        const std::string expected =
            read_text(std::string(ZENTRIO_TEST_DATA_DIR) + "/tree-" + stem + ".txt");
        ASSERT_FALSE(expected.empty()) << stem;
        const Result r = run_cli("--tree " + zentrio::test::stream_path(name));
        ASSERT_EQ(r.exit_code, 0) << name;
        EXPECT_TRUE(r.out == expected) << name << ": the tree differs from tree-" << stem << ".txt";
    }
}

TEST(AnalyseCli, EveryCaptureGivesATablesTree) {
    const std::filesystem::path root(ZENTRIO_STREAMS_DIR);
    size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".ts") continue;
        ++seen;
        const Result r = run_cli("--tree " + entry.path().string());
        EXPECT_EQ(r.exit_code, 0) << entry.path();
        EXPECT_TRUE(r.out.starts_with("Tables\n")) << entry.path();
    }
    EXPECT_GT(seen, 4u);
}

TEST(AnalyseCli, GuideExportMatchesTheReportsGuide) {
    const std::string stream = zentrio::test::stream_path("tsduck/test-184.ts");
    const auto dir =
        std::filesystem::temp_directory_path() / ("zentrio-epg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Result r = run_cli("--json --epg-csv " + (dir / "guide.csv").string() + " " + stream);
    ASSERT_EQ(r.exit_code, 0);
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.contains("epg"));
    size_t with_schedule = 0;
    for (const auto& [id, entry] : j["epg"].items()) {
        const std::string csv = read_text((dir / ("guide-" + id + ".csv")).string());
        // Byte-order mark, then the header row in UTF-16LE.
        ASSERT_TRUE(csv.starts_with("\xFF\xFE" + utf16le("Section;Start time;Duration;Event\r\n")))
            << id;
        size_t rows = 0;
        for (size_t at = 0; (at = csv.find(utf16le("\r\n"), at)) != std::string::npos; at += 4)
            ++rows;
        EXPECT_EQ(rows, entry["schedule"].size() + 1) << id;
        if (!entry["schedule"].empty()) {
            ++with_schedule;
            const auto& first = entry["schedule"][0];
            const std::string row = first["section"].get<std::string>() + ";" +
                                    first["start"].get<std::string>() + ";" +
                                    first["duration"].get<std::string>() + ";";
            EXPECT_NE(csv.find(utf16le("\r\n" + row)), std::string::npos) << id;
        }
    }
    EXPECT_GT(with_schedule, 0u);
    std::filesystem::remove_all(dir);
}
