// End-to-end runs of zentrio-analyse on real captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cli_runner.h"
#include "tests/support/streams.h"

namespace {

using Result = zentrio::test::CommandResult;
using zentrio::test::run_cli;

// This is an independent count for comparison. It steps through whole 188-byte packets from offset
// 0, drops a trailing partial packet, skips packets with no 0x47 sync byte or with
// transport_error_indicator set, and keys each one by its 13-bit PID. For example, bytes 1–2 of
// 0x41 0x00 give PID 0x100 = 256.
std::map<int, int> count_pids(const std::vector<uint8_t>& data) {
    std::map<int, int> counts;
    for (size_t i = 0; i + 188 <= data.size(); i += 188) {
        if (data[i] != 0x47 || (data[i + 1] & 0x80)) continue;
        ++counts[((data[i + 1] & 0x1F) << 8) | data[i + 2]];
    }
    return counts;
}

}  // namespace

// For each capture, the CLI's per-PID counts must equal count_pids, the total must equal the file
// size over 188, and "source" must repeat the path given.
TEST(AnalyseCli, PerPidPacketCountsMatchTheCaptures) {
    ZENTRIO_NEEDS_CAPTURES();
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
    ZENTRIO_NEEDS_CAPTURES();
    // This capture has seven real continuity breaks.
    const Result r = run_cli("--json " + zentrio::test::stream_path("misc/astra-canalplus-si.ts"));
    ASSERT_EQ(r.exit_code, 0);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["tr101290"]["1.4 Continuity_count_error"].get<int>(), 7);
    // The Priority Level 1 row holds the same seven as the continuity row.
    EXPECT_EQ(j["tr101290"]["Priority Level 1"].get<int>(), 7);
    // These rows are only checked to be present, under their exact key spelling.
    EXPECT_TRUE(j["tr101290"].contains("1.5.\u0430 PMT_error_2"));
    EXPECT_TRUE(j["tr101290"].contains("Miscellanous"));
}

TEST(AnalyseCli, ReadsStdinAndRejectsBadInput) {
    ZENTRIO_NEEDS_CAPTURES();
    const std::string ts = zentrio::test::stream_path("tsduck/test-026.ts");
    // "-" makes the CLI read stdin: 1,000,160 bytes of test-026 are 5,320 packets of 188 bytes.
    const Result piped = run_cli("--json - < " + ts);
    ASSERT_EQ(piped.exit_code, 0);
    EXPECT_EQ(nlohmann::json::parse(piped.out)["packets"].get<int>(), 1000160 / 188);

    // Exit code 2 is for bad usage: an unknown option, no arguments, or a non-numeric --transfer.
    // Exit code 1 is for input that cannot be analysed: a missing file, a text file, or an empty
    // /dev/null.
    EXPECT_EQ(run_cli("--bogus " + ts).exit_code, 2);
    EXPECT_EQ(run_cli("").exit_code, 2);
    EXPECT_EQ(run_cli("--transfer x " + ts).exit_code, 2);
    EXPECT_EQ(run_cli("/no/such/file.ts").exit_code, 1);
    EXPECT_EQ(run_cli(std::string(ZENTRIO_TEST_DATA_DIR) + "/not_a_stream.txt").exit_code, 1);
    EXPECT_EQ(run_cli("/dev/null").exit_code, 1);
}

TEST(AnalyseCli, ALargeFileWithSkippedBytesIsAnalysedAsItsPipedForm) {
    ZENTRIO_NEEDS_CAPTURES();
    // Large enough to be mapped ahead of the reading; junk in front, and
    // skips in the middle of a page's size and of an odd one, so that its
    // packets are moved down within the store.
    const auto capture = zentrio::test::read_file(zentrio::test::stream_path("tsduck/test-108.ts"));
    ASSERT_FALSE(capture.empty());
    std::vector<uint8_t> clean;
    // Three copies make a file large enough for the mapped read path.
    for (int i = 0; i < 3; ++i) clean.insert(clean.end(), capture.begin(), capture.end());
    // Three junk bytes in front put every packet after them off the 188-byte grid from the start.
    std::vector<uint8_t> damaged = {0x00, 0x11, 0x22};
    // The cut is rounded down to whole packets, so each junk block lands between two packets of
    // the clean data.
    const size_t third = clean.size() / 3 / 188 * 188;
    damaged.insert(damaged.end(), clean.begin(), clean.begin() + long(third));
    damaged.insert(damaged.end(), 4096, 0xFF);
    damaged.insert(damaged.end(), clean.begin() + long(third), clean.begin() + long(2 * third));
    damaged.insert(damaged.end(), 1001, 0xFF);
    damaged.insert(damaged.end(), clean.begin() + long(2 * third), clean.end());
    const std::string path = testing::TempDir() + "zentrio-skipped-bytes.ts";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));

    const Result mapped = run_cli("--json " + path);
    const Result piped = run_cli("--json - < " + path);
    std::filesystem::remove(path);
    ASSERT_EQ(mapped.exit_code, 0);
    ASSERT_EQ(piped.exit_code, 0);
    auto a = nlohmann::json::parse(mapped.out);
    auto b = nlohmann::json::parse(piped.out);
    std::map<int, int> got;
    for (const auto& p : a["pids"]) got[p["pid"].get<int>()] = p["packets"].get<int>();
    // The junk adds no packets: the mapped run's per-PID counts equal those of the clean bytes.
    EXPECT_EQ(got, count_pids(clean));
    // "source" differs between the file and stdin runs, so it is removed and every other field
    // must match exactly.
    a.erase("source");
    b.erase("source");
    EXPECT_EQ(a, b);
}

namespace {

// The shell's command -v exits with 0 only when ffprobe is on the PATH.
bool have_ffprobe() {
    return std::system("command -v ffprobe > /dev/null 2>&1") == 0;
}

struct FfprobeProgram {
    int pmt_pid = 0;
    int pcr_pid = 0;
    std::string name;
    std::vector<int> streams;  // elementary PIDs, in PMT order
};

// program_num -> what ffprobe lists for it (none when it finds no stream it
// can open, as with a capture of two packets).
std::map<int, FfprobeProgram> ffprobe_programs(const std::string& path) {
    std::map<int, FfprobeProgram> out;
    FILE* f =
        popen(("ffprobe -v quiet -show_programs -of json '" + path + "' 2>/dev/null").c_str(), "r");
    if (!f) return out;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    pclose(f);
    // With exceptions turned off, output that fails to parse gives a discarded value, and the
    // function returns an empty map.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return out;
    for (const auto& p : j.value("programs", nlohmann::json::array())) {
        FfprobeProgram fp;
        fp.pmt_pid = p["pmt_pid"].get<int>();
        // pcr_pid stays 0 when ffprobe gives none, and the name stays empty when there are no
        // tags.
        fp.pcr_pid = p.value("pcr_pid", 0);
        if (p.contains("tags")) fp.name = p["tags"].value("service_name", "");
        for (const auto& st : p.value("streams", nlohmann::json::array()))
            fp.streams.push_back(std::stoi(st["id"].get<std::string>(), nullptr, 16));
        out[p["program_num"].get<int>()] = fp;
    }
    return out;
}

// The result is true only for printable ASCII, 0x20 to 0x7E. An empty name is true, so an empty
// name on both sides is still compared.
bool is_ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

}  // namespace

TEST(AnalyseCli, EveryCaptureListsTheServicesFfprobeFinds) {
    ZENTRIO_NEEDS_CAPTURES();
    if (!have_ffprobe()) GTEST_SKIP() << "ffprobe not installed";
    std::vector<std::string> files;
    // Every .ts file under the streams directory is used; there must be at least ten of them.
    for (const auto& e : std::filesystem::recursive_directory_iterator(ZENTRIO_STREAMS_DIR))
        if (e.is_regular_file() && e.path().extension() == ".ts")
            files.push_back(e.path().string());
    ASSERT_GE(files.size(), 10u);
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        // The path is quoted because run_cli passes the arguments through a shell.
        const Result r = run_cli("--json '" + path + "'");
        ASSERT_EQ(r.exit_code, 0);
        const auto j = nlohmann::json::parse(r.out);
        ASSERT_TRUE(j["services"].is_array());
        ASSERT_TRUE(j["tables"].is_object());
        // The decoder's packet count must equal the total, which shows the table decoder saw every
        // packet.
        EXPECT_EQ(j["decoder"]["packets"].get<uint64_t>(), j["packets"].get<uint64_t>());
        std::map<int, nlohmann::json> ours;
        for (const auto& sv : j["services"]) ours[sv["id"].get<int>()] = sv;
        const auto theirs = ffprobe_programs(path);
        for (const auto& [id, info] : theirs) {
            // Services ffprobe cannot see are allowed; each program it does list must be among
            // ours.
            ASSERT_TRUE(ours.count(id)) << "service " << id;
            const auto& sv = ours[id];
            EXPECT_EQ(sv["pmt_pid"].get<int>(), info.pmt_pid) << "service " << id;
            // A PMT with PCR_PID 8191 names no PCR: the service keeps 0.
            EXPECT_EQ(sv["pcr_pid"].get<int>(), info.pcr_pid == 8191 ? 0 : info.pcr_pid)
                << "service " << id;
            std::vector<int> streams;
            for (const auto& st : sv["streams"]) streams.push_back(st["pid"].get<int>());
            EXPECT_EQ(streams, info.streams) << "service " << id;
            // Names in other character tables need the program's DVB text decoder.
            if (is_ascii(info.name)) {
                EXPECT_EQ(sv["name"].get<std::string>(), info.name) << "service " << id;
            }
        }
    }
}

TEST(AnalyseCli, TablesOfTheFrenchMultiplex) {
    ZENTRIO_NEEDS_CAPTURES();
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
    ZENTRIO_NEEDS_CAPTURES();
    const Result r = run_cli("--json " + zentrio::test::stream_path("tsduck/test-026.ts"));
    ASSERT_EQ(r.exit_code, 0);
    const auto j = nlohmann::json::parse(r.out);
    std::map<int, std::pair<int, int>> kinds;  // pid -> (kind, stream_type)
    // "kind" is read as bit flags: bit 2 must be set on the PMT PID 110, and bit 1 on the PCR PID
    // 120.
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

// On a non-zero exit the failure is recorded and an empty object is returned, so the caller's
// lookups find nothing instead of parsing error output.
nlohmann::json analyse_json(const std::string& args) {
    const Result r = run_cli("--json " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

// This is a linear search of "pids". It returns nullptr when the PID is absent, and the pointer
// stays valid only while j lives.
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
    ZENTRIO_NEEDS_CAPTURES();
    // Reference: 4,963,330 bit/s; PID 0x100 carries the PCRs (86 intervals of 87),
    // video 4096 has 75 PTS, audio 4097 has 123.
    const auto j = analyse_json(zentrio::test::stream_path("tsduck/test-025.ts"));
    // Both rates may differ from the reference by 0.5%.
    EXPECT_NEAR(j["rates"]["overall"].get<double>(), 4'963'330, 4'963'330 * 0.005);
    EXPECT_NEAR(j["rates"]["pcr_ts_rate"].get<double>(), 4'963'330, 4'963'330 * 0.005);
    const auto* pcr = find_pid(j, 256);
    ASSERT_NE(pcr, nullptr);
    ASSERT_TRUE(pcr->contains("pcr"));
    // A count from 85 to 87 is accepted around the reference's 87 PCRs.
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
    // Every row of the clean multiplex must count zero, whatever rows are present.
    for (const auto& [row, count] : mux["tr101290"].items()) EXPECT_EQ(count.get<int>(), 0) << row;
}

namespace {

using Packets = std::vector<std::array<uint8_t, 188>>;

// The file is split into whole packets from offset 0, and a trailing remainder is dropped. This
// relies on the capture starting on a packet boundary.
Packets packets_of(const std::string& name) {
    const auto bytes = zentrio::test::read_file(zentrio::test::stream_path(name));
    Packets out(bytes.size() / 188);
    for (size_t i = 0; i < out.size(); ++i) std::copy_n(&bytes[i * 188], 188, out[i].begin());
    return out;
}

int pid_of(const std::array<uint8_t, 188>& p) {
    return ((p[1] & 0x1F) << 8) | p[2];
}

// The fixture goes into the build directory under the given name, and its path is returned for the
// CLI run.
std::string write_fixture(const std::string& name, const Packets& packets) {
    const std::string path = std::string(ZENTRIO_BINARY_DIR) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    for (const auto& p : packets) std::fwrite(p.data(), 1, p.size(), f);
    std::fclose(f);
    return path;
}

}  // namespace

TEST(AnalyseCli, ASplicedCaptureKeepsTheRateOfItsPieces) {
    ZENTRIO_NEEDS_CAPTURES();
    // Two pieces of one clean multiplex, 0.4 s of it cut out between them;
    // the continuity counters are carried on as a splicer would, so the one
    // fault is each programme's PCR leaping forwards, without
    // discontinuity_indicator.
    const std::string name = "tsduck/test-108.ts";
    // (A section cut at the splice also gives one CRC error.)
    const Packets all = packets_of(name);
    ASSERT_GT(all.size(), 19000u);
    // A PCR is present when the adaptation field flag 0x20 is set, the adaptation length is at
    // least 7 (the flags byte plus six PCR bytes), and the PCR_flag 0x10 is set in the flags byte.
    const auto carries_pcr = [](const auto& p) {
        return (p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10);
    };
    // The first piece is packets 0 to 7,999. The second starts at 14,000, so 6,000 packets are cut
    // out.
    Packets spliced(all.begin(), all.begin() + 8000);
    // -1 marks a PID not seen in the first piece; the counters of such PIDs are never rewritten.
    int last_cc[8192];
    std::fill(std::begin(last_cc), std::end(last_cc), -1);
    std::set<int> first_pcr_pids;
    for (const auto& p : spliced) {
        last_cc[pid_of(p)] = p[3] & 0x0F;
        if (carries_pcr(p)) first_pcr_pids.insert(pid_of(p));
    }
    int shift[8192];
    std::fill(std::begin(shift), std::end(shift), -1);
    std::set<int> pcr_pids;  // PCR PIDs with PCRs in both pieces
    for (size_t i = 14000; i < all.size(); ++i) {
        auto p = all[i];
        const int pid = pid_of(p);
        if (carries_pcr(p) && first_pcr_pids.count(pid)) pcr_pids.insert(pid);
        // The null PID 8191 is skipped, since its continuity counter is not checked.
        if (pid != 8191 && last_cc[pid] >= 0) {
            const int payload = (p[3] & 0x10) ? 1 : 0;
            // The shift is fixed on the first packet after the cut. It makes that packet's counter
            // follow the last one kept: one higher with a payload, the same without. For example,
            // last 9, a payload and a packet holding 3 give (9+1-3+32)%16 = 7, and 3+7 = 10. The
            // +32 keeps the sum positive before the modulo.
            if (shift[pid] < 0) shift[pid] = (last_cc[pid] + payload - (p[3] & 0x0F) + 32) % 16;
            // The same shift is added, modulo 16, to every later packet of the PID, so the
            // counters keep running with no break.
            p[3] = uint8_t((p[3] & 0xF0) | (((p[3] & 0x0F) + shift[pid]) & 0x0F));
        }
        spliced.push_back(p);
    }
    const auto whole = analyse_json(zentrio::test::stream_path(name));
    const auto j = analyse_json(write_fixture("spliced-test-108.ts", spliced));
    const double rate = whole["rates"]["pcr_ts_rate"].get<double>();
    // The spliced file's overall PCR rate must stay within 0.5% of the whole capture's.
    EXPECT_NEAR(j["rates"]["pcr_ts_rate"].get<double>(), rate, rate * 0.005);
    // Only the PCR PIDs a PMT names are measured (PID 697 carries PCRs unasked).
    std::erase_if(pcr_pids, [&](int pid) { return !find_pid(whole, pid)->contains("pcr"); });
    for (const int pid : pcr_pids) {
        SCOPED_TRACE(pid);
        const auto* ours = find_pid(j, pid);
        const auto* theirs = find_pid(whole, pid);
        ASSERT_TRUE(ours && theirs);
        EXPECT_NEAR((*ours)["pcr"]["rate"].get<double>(), (*theirs)["pcr"]["rate"].get<double>(),
                    rate * 0.005);
    }
    // Zero continuity errors shows that the renumbering hid the cut.
    EXPECT_EQ(j["tr101290"]["1.4 Continuity_count_error"].get<int>(), 0);
    // Each programme's clock leaps once; every PCR after it fits its own rate.
    EXPECT_EQ(j["tr101290"]["2.3b PCR_discontinuity_error"].get<size_t>(), pcr_pids.size());
    EXPECT_EQ(j["tr101290"]["2.4 PCR_accuracy_error"].get<int>(), 0);
    // The file's own clock took the leap as a new time base: no gap in the tables.
    EXPECT_EQ(j["tr101290"]["1.3.a PAT_error_2"].get<int>(), 0);
}

TEST(AnalyseCli, DuplicatesAreCountedApartFromContinuityBreaks) {
    ZENTRIO_NEEDS_CAPTURES();
    // The video PID of a capture with 3 packets sent twice and 8 lost.
    const Packets all = packets_of("tsduck/test-026.ts");
    constexpr int kVideo = 120;
    Packets out;
    int video = 0, dups = 0, lost = 0;
    for (const auto& p : all) {
        // Only video packets with adaptation_field_control 01 (payload, no adaptation field) are
        // used. video counts every one of them, dropped ones included.
        const bool payload_only = pid_of(p) == kVideo && (p[3] & 0x30) == 0x10;
        // Payload-only video packets number 400, 800 … 3,200 are dropped. Short-circuiting means
        // video grows only for such packets.
        if (payload_only && ++video % 400 == 0 && lost < 8) {
            ++lost;
            continue;
        }
        out.push_back(p);
        // Packets number 200, 600 and 1,000 are written twice, with the same counter, which is
        // counted as a duplicate, not as a continuity break.
        if (payload_only && video % 400 == 200 && dups < 3) {
            ++dups;
            out.push_back(p);
        }
    }
    ASSERT_EQ(lost, 8);
    ASSERT_EQ(dups, 3);
    const auto j = analyse_json(write_fixture("duplicates-test-026.ts", out));
    EXPECT_EQ(j["tr101290"]["1.4 Continuity_count_error"].get<int>(), 8);
    const auto& v = *find_pid(j, kVideo);
    EXPECT_EQ(v["continuity_errors"].get<int>(), 8);
    EXPECT_EQ(v["duplicates"].get<int>(), 3);
    int dup_lines = 0;
    for (const auto& line : j["log"])
        dup_lines += line.get<std::string>().rfind("120;DUP;", 0) == 0;
    EXPECT_EQ(dup_lines, 3);
    // No log line was dropped, so the three DUP lines are all of them.
    EXPECT_EQ(j["log_dropped"].get<int>(), 0);
}

TEST(AnalyseCli, WritesPcrSamplesAsCsv) {
    ZENTRIO_NEEDS_CAPTURES();
    const std::string csv = std::string(ZENTRIO_BINARY_DIR) + "/pcr-samples-test.csv";
    // The old CSV is removed first, so the file read below must come from this run.
    std::remove(csv.c_str());
    const Result r = run_cli("--pcr-samples 520 --pcr-csv " + csv + " " +
                             zentrio::test::stream_path("tsduck/test-108.ts"));
    ASSERT_EQ(r.exit_code, 0);
    const auto bytes = zentrio::test::read_file(csv);
    const std::string text(bytes.begin(), bytes.end());
    // The file must start with the header row ending in CRLF, followed by more than 30 lines.
    EXPECT_EQ(text.rfind("time,accuracy_ns\r\n", 0), 0u);
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 30);
    // --pcr-csv without --pcr-samples is a usage error, with exit code 2.
    EXPECT_EQ(
        run_cli("--pcr-csv x.csv " + zentrio::test::stream_path("tsduck/test-108.ts")).exit_code,
        2);
}

TEST(AnalyseCli, LiveRunOnTheEmulatedReceiver) {
    ZENTRIO_NEEDS_CAPTURES();
    const std::string plan = std::string(ZENTRIO_SOURCE_DIR) + "/demo/demo-plan.ini";
    // Transfers of 256 packets: with PLAY's 2048, the five flushing reads
    // alone would take six seconds at this channel's 7 Mbit/s.
    const auto j =
        analyse_json("--transfer 131072 --source emulator:" + plan + "#T-France2 --duration 3");
    ASSERT_TRUE(j.contains("receiver"));
    EXPECT_TRUE(j["receiver"]["lock"].get<bool>());
    EXPECT_EQ(j["receiver"]["usb_status"].get<int>(), 0);
    EXPECT_EQ(j["receiver"]["frontend_status"].get<int>(), 0);
#if !defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer the reader runs several times slower than the
    // real-time playout it reads, so the receiver's FIFO overflows as a real
    // one would, and the idle-priority decoder of a busy machine may not have
    // reached the tables in three seconds: only the threads are checked there.
    ASSERT_EQ(j["services"].size(), 1u);
    EXPECT_EQ(j["services"][0]["name"], "France 2");
    EXPECT_EQ(j["tr101290"]["1.4 Continuity_count_error"].get<int>(), 0);
    EXPECT_GT(j["packets"].get<int>(), 5000);
#endif
    // What the RF tab shows: the parameters, the indicators and their statistics.
    ASSERT_TRUE(j.contains("rf"));
    const auto& rf = j["rf"];
    EXPECT_GT(rf["refreshes"].get<int>(), 0);
    EXPECT_EQ(rf["parameters"]["Standard"], "DVB-T");
    EXPECT_EQ(rf["parameters"]["Constellation"], "QAM64");
    EXPECT_EQ(rf["parameters"]["Hierarchy"], "No");
    EXPECT_NEAR(rf["indicators"]["C/N"]["value"].get<double>(), 22, 1);
    EXPECT_EQ(rf["statistics"]["RSSI"]["unit"], "dB\xC2\xB5V");
    EXPECT_LE(rf["statistics"]["C/N"]["min"].get<double>(),
              rf["statistics"]["C/N"]["max"].get<double>());
    EXPECT_TRUE(rf["mer_estimate_db"].is_null());  // DVB-T: the demodulator's own MER
    EXPECT_FALSE(rf.contains("t2"));
    // A missing plan file and a tuner source both end with exit code 1.
    EXPECT_EQ(run_cli("--source emulator:/no/such/plan.ini#1 --duration 1").exit_code, 1);
    EXPECT_EQ(run_cli("--source tuner:0").exit_code, 1);
}

// Satellite and cable have no MER of their own: the constellation gives it.
TEST(AnalyseCli, LiveRunEstimatesTheMerFromTheConstellation) {
    ZENTRIO_NEEDS_CAPTURES();
    const std::string plan = std::string(ZENTRIO_SOURCE_DIR) + "/demo/demo-plan.ini";
    const auto j = analyse_json("--source emulator:" + plan + "#C-Cable --duration 5");
    ASSERT_TRUE(j.contains("rf"));
    ASSERT_TRUE(j["rf"]["mer_estimate_db"].is_number());
    // The plan's C/N is 36 dB.
    EXPECT_NEAR(j["rf"]["mer_estimate_db"].get<double>(), 36, 2);
    // The cable channel's parameters include its symbol rate, given as text.
    EXPECT_EQ(j["rf"]["parameters"]["Symbol rate"], "6900000");
}

// The whole Tables view after each capture, reviewed once by hand.
TEST(AnalyseCli, TablesTreeMatchesTheReviewedTrees) {
    ZENTRIO_NEEDS_CAPTURES();
    for (const char* name : {"tsduck/test-108.ts", "tsduck/test-184.ts", "tsduck/test-018.ts",
                             "misc/astra-canalplus-si.ts"}) {
        // The stem picks the reviewed file: test-108.ts is compared with tree-test-108.txt.
        const std::string stem = std::filesystem::path(name).stem().string();
        const std::string expected =
            read_text(std::string(ZENTRIO_TEST_DATA_DIR) + "/tree-" + stem + ".txt");
        ASSERT_FALSE(expected.empty()) << stem;
        const Result r = run_cli("--tree " + zentrio::test::stream_path(name));
        ASSERT_EQ(r.exit_code, 0) << name;
        // The comparison is done with == inside EXPECT_TRUE, so a failure prints the file names
        // instead of both whole trees.
        EXPECT_TRUE(r.out == expected) << name << ": the tree differs from tree-" << stem << ".txt";
    }
}

// Section nodes say where their section began: the PAT shown is the
// capture's first, and junk in front of the packets moves its file offset only.
TEST(AnalyseCli, TreeJsonNamesThePacketASectionBeganIn) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto bytes = zentrio::test::read_file(zentrio::test::stream_path("tsduck/test-108.ts"));
    int64_t first_pat = -1;
    for (size_t at = 0; at + 188 <= bytes.size() && first_pat < 0; at += 188)
        if ((bytes[at + 1] & 0x5F) == 0x40 && bytes[at + 2] == 0) first_pat = int64_t(at / 188);
    // The PAT must not be in packet 0, so that the packet index and the offset checks mean
    // something.
    ASSERT_GT(first_pat, 0);

    const std::string junk(1000, '\x55');
    const std::string path = std::string(ZENTRIO_BINARY_DIR) + "/junk-then-test-108.ts";
    {
        std::ofstream out(path, std::ios::binary);
        out << junk;
        out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    // Both runs must name the same packet. Only the offset moves by the junk: if first_pat were 3,
    // the offset would be 564 without junk and 1,564 with it.
    for (const int64_t skipped : {int64_t(0), int64_t(junk.size())}) {
        SCOPED_TRACE(skipped);
        const Result r = run_cli(
            "--tree --json " + (skipped ? path : zentrio::test::stream_path("tsduck/test-108.ts")));
        ASSERT_EQ(r.exit_code, 0);
        const auto tree = nlohmann::json::parse(r.out)["tree"][0]["children"];
        const auto pat = std::find_if(tree.begin(), tree.end(), [](const auto& n) {
            return n["caption"].template get<std::string>().starts_with("PAT");
        });
        ASSERT_NE(pat, tree.end());
        EXPECT_EQ((*pat)["kind"], "section");
        EXPECT_EQ((*pat)["packet"], first_pat);
        EXPECT_EQ((*pat)["file_offset"], skipped + first_pat * 188);
    }
    std::filesystem::remove(path);
}

TEST(AnalyseCli, EveryCaptureGivesATablesTree) {
    ZENTRIO_NEEDS_CAPTURES();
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
    ZENTRIO_NEEDS_CAPTURES();
    const std::string stream = zentrio::test::stream_path("tsduck/test-184.ts");
    const auto dir =
        std::filesystem::temp_directory_path() / ("zentrio-epg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // --epg-csv guide.csv makes one file per service id, named guide-<id>.csv, next to it.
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
        // Each UTF-16LE CRLF is 4 bytes, so the search resumes 4 bytes after each match. The rows
        // are the header plus one per schedule entry.
        for (size_t at = 0; (at = csv.find(utf16le("\r\n"), at)) != std::string::npos; at += 4)
            ++rows;
        EXPECT_EQ(rows, entry["schedule"].size() + 1) << id;
        if (!entry["schedule"].empty()) {
            ++with_schedule;
            const auto& first = entry["schedule"][0];
            const std::string row = first["section"].get<std::string>() + ";" +
                                    first["start"].get<std::string>() + ";" +
                                    first["duration"].get<std::string>() + ";";
            // The first entry's section, start and duration must follow a line break; the event
            // text is not compared.
            EXPECT_NE(csv.find(utf16le("\r\n" + row)), std::string::npos) << id;
        }
    }
    EXPECT_GT(with_schedule, 0u);
    std::filesystem::remove_all(dir);
}
