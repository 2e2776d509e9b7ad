// zentrio-analyse on damaged captures, hostile text and bad command lines:
// each case ends at once with its exit code (0 report, 1 input unusable, 2
// bad command line), never a hang or an abort, and counts every whole packet.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "core/utf.h"
#include "tests/support/cli_runner.h"
#include "tests/support/section_builder.h"
#include "tests/support/streams.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zentrio::test::Bytes;
using zentrio::test::descriptor;

// Outcome of one command-line run; exit_code stays -1 until run() fills it in from the finished
// command.
struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so rewriting the same name between cases leaves no bytes of a longer earlier
// input behind.
void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Owns a fresh temporary directory for one test; each run writes its input and its stderr file
// into it, and the destructor removes the directory with all of them.
class Workdir {
  public:
    Workdir() {
        std::string pattern = (fs::temp_directory_path() / "zentrio-bad-input-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, which is why the pattern is a writable
        // std::string and not a literal.
        dir_ = mkdtemp(pattern.data());
    }
    ~Workdir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

    // Runs zentrio-analyse on `args`, where {in} names a file holding `input`
    // (written as `name`) and "-" reads it from stdin. A run that does not
    // end within a minute is killed and shows as exit code 137.
    CliRun run(std::string args, const Bytes& input, const std::string& name = "in.ts") const {
        // Each distinct `name` gives its own input and stderr files, which lets runs with
        // different names proceed in parallel in one Workdir.
        const fs::path in = dir_ / name;
        write_bytes(in, input);
        // Every {in} becomes the single-quoted path so the shell keeps it as one word even if the
        // temporary directory holds spaces.
        for (size_t at; (at = args.find("{in}")) != std::string::npos;)
            args.replace(at, 4, "'" + in.string() + "'");
        const fs::path err = dir_ / (name + ".stderr");
        // `args` goes into the shell line unquoted, so a case may carry its own redirection such
        // as "> /dev/full"; stdin is always the input file, so "-" and {in} see the same bytes.
        const std::string cmd = "timeout -s KILL 60 " + std::string(ZENTRIO_BINARY_DIR) +
                                "/cli/zentrio-analyse " + args + " < '" + in.string() + "' 2> '" +
                                err.string() + "'";
        const zentrio::test::CommandResult ran = zentrio::test::run_command(cmd);
        CliRun r;
        r.exit_code = ran.exit_code;
        r.out = ran.out;
        // stderr is read only after the command has ended, so the file holds everything the tool
        // wrote to it.
        r.err = read_text(err);
        return r;
    }

  private:
    fs::path dir_;
};

// The text fields of the small capture, as raw bytes.
struct Texts {
    Bytes provider = zentrio::test::text("Provider");
    Bytes service = zentrio::test::text("Service");
    Bytes network = zentrio::test::text("Network");
    Bytes language = zentrio::test::text("eng");
    Bytes event_name = zentrio::test::text("News");
    Bytes event_text = zentrio::test::text("Today");
    Bytes country = zentrio::test::text("GBR");
};

// Prefixes a one-byte length, keeping only the low 8 bits of the size, so every text used here
// must be shorter than 256 bytes.
Bytes sized(const Bytes& b) {
    Bytes out{uint8_t(b.size())};
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A TOT with one local_time_offset entry.
Bytes tot_section(const Bytes& country) {
    // The entry starts with the three country bytes as given, then fixed bytes that fill out the
    // rest of the entry.
    Bytes entry = country;
    for (uint8_t b : {0x02, 0x01, 0x00, 0xE3, 0x4B, 0x02, 0x00, 0x00, 0x01, 0x00})
        entry.push_back(b);
    const Bytes loop = descriptor(0x58, entry);
    // The two zero bytes after the table id are placeholders for the section length, set once the
    // loop size is known; the last two bytes carry the loop length with 0xF in the top nibble.
    Bytes s{0x73,
            0x00,
            0x00,
            0xE3,
            0x4B,
            0x12,
            0x30,
            0x00,
            uint8_t(0xF0 | (loop.size() >> 8)),
            uint8_t(loop.size())};
    s.insert(s.end(), loop.begin(), loop.end());
    // The section length counts the bytes after the three-byte header plus the four CRC bytes
    // still to come: a loop of L bytes makes s 10 + L long and gives 11 + L.
    const size_t length = s.size() - 3 + 4;
    s[1] = uint8_t(0x70 | (length >> 8));
    s[2] = uint8_t(length);
    // The length bytes are final before the CRC is added, since an MPEG section CRC covers them.
    zentrio::test::add_crc(s);
    return s;
}

constexpr int kVideoPackets = 12;

// PAT, PMT, SDT, NIT, EIT present/following and TOT, one packet each, then
// video packets with a PCR in every fourth: 18 packets.
Bytes capture(const Texts& t = {}) {
    using namespace zentrio::test;
    Bytes out;
    // Each table starts its own continuity counter at 0, since it is on its own PID.
    auto add = [&](uint16_t pid, const Bytes& section) {
        uint8_t cc = 0;
        for (const auto& p : packetize(pid, section, cc)) append(out, p);
    };
    add(0x00, pat_section(1, 0, {{0, 0x10}, {1, 0x100}}));
    add(0x100, pmt_section(1, 0, 0x101, {{0x1B, 0x101}}));
    // The service payload is one byte 0x01, then the provider and the service name, each behind a
    // one-byte length.
    Bytes service_payload{0x01};
    const Bytes provider = sized(t.provider), name = sized(t.service);
    service_payload.insert(service_payload.end(), provider.begin(), provider.end());
    service_payload.insert(service_payload.end(), name.begin(), name.end());
    Bytes sdt_body;
    // The SDT body holds a 16-bit value 2, a 0xFF byte, then one service with id 1, whose 16-bit
    // field carries the descriptor loop length in its low bits.
    put16(sdt_body, 2);
    sdt_body.push_back(0xFF);
    put16(sdt_body, 1);
    sdt_body.push_back(0xFF);
    const Bytes service_descriptor = descriptor(0x48, service_payload);
    put16(sdt_body, uint16_t(0x8000 | service_descriptor.size()));
    sdt_body.insert(sdt_body.end(), service_descriptor.begin(), service_descriptor.end());
    add(0x11, long_section(0x42, 1, 0, sdt_body));
    add(0x10, network_section(0x40, 2, 0, descriptor(0x40, t.network), {{1, 2}}));
    // The short event holds the language bytes, then the event name and text, each
    // length-prefixed.
    Bytes short_event = t.language;
    const Bytes event_name = sized(t.event_name), event_text = sized(t.event_text);
    short_event.insert(short_event.end(), event_name.begin(), event_name.end());
    short_event.insert(short_event.end(), event_text.begin(), event_text.end());
    add(0x12, eit_section(0x4E, 1, 0, {{1, descriptor(0x4D, short_event)}}));
    add(0x14, tot_section(t.country));
    for (int i = 0; i < kVideoPackets; ++i) {
        // The continuity counter is simply i, which stays within the 4-bit range because there are
        // only 12 video packets.
        PacketSpec v{.pid = 0x101, .cc = uint8_t(i)};
        if (i % 4 == 0) {
            v.afc = 3;
            // Packets 0, 4 and 8 get an adaptation field with a PCR of i × 270000 ticks of the 27
            // MHz clock, i.e. 0, 40 and 80 ms.
            v.pcr = int64_t(i) * 27'000'000 / 100;
        }
        append(out, make_packet(v));
    }
    return out;
}

// Six table packets plus twelve video packets make 18.
constexpr size_t kPackets = 6 + kVideoPackets;

Bytes head(const Bytes& b, size_t n) {
    // `n` must not exceed the size of `b`.
    return Bytes(b.begin(), b.begin() + long(n));
}

// Bytes with a 0x47 every seven, which never line up 188 apart.
Bytes junk(size_t n) {
    Bytes b(n);
    // Bytes other than the every-seventh one are masked to 0x00..0x3F and so are never 0x47; since
    // 188 = 7 × 26 + 6, two sync bytes here never lie 188 apart.
    for (size_t i = 0; i < n; ++i) b[i] = i % 7 == 3 ? 0x47 : uint8_t(i * 31 + 5) & 0x3F;
    return b;
}

Bytes inserted(Bytes b, size_t at, const Bytes& what) {
    b.insert(b.begin() + long(at), what.begin(), what.end());
    return b;
}

// Hostile text in every table that carries some: texts declared UTF-8 that
// are not, a UCS-2 text with a lone surrogate, and raw bytes where the
// standard wants ISO 8859-1 codes (language and country).
Texts hostile_texts() {
    Texts t;
    t.provider = {0x11, 0xD8, 0x00, 0x00, 0x41};
    t.service = {0x15, 'A', 'b', 'c', 0xFF, 'd'};
    t.network = {0x15, 0xC3, 0x28, 0xA0, 0xA1};
    t.language = {0xFF, 0xFE, 0xC3};
    t.event_name = {0x15, 0xED, 0xA0, 0x80};
    t.event_text = {0x10, 0x00, 0x0F, 0xFF, 0x80, 0x9F};
    t.country = {0xFF, 0xFE, 0xC3};
    return t;
}

// True only when zentrio::valid_utf8 hands the string back unchanged.
bool valid_utf8(const std::string& s) {
    return zentrio::valid_utf8(s) == s;
}

json parse(const CliRun& r) {
    return json::parse(r.out);  // throws on bytes that are not UTF-8
}

// The input's own counters and the decoder's packet count must agree, so a packet lost between
// reading and decoding shows up.
void expect_counts(const CliRun& r, size_t packets, size_t trailing, size_t losses = 0,
                   size_t loss_bytes = 0) {
    const json j = parse(r);
    EXPECT_EQ(j["packets"].get<size_t>(), packets);
    EXPECT_EQ(j["trailing_bytes"].get<size_t>(), trailing);
    EXPECT_EQ(j["sync_losses"].get<size_t>(), losses);
    EXPECT_EQ(j["sync_loss_bytes"].get<size_t>(), loss_bytes);
    EXPECT_EQ(j["decoder"]["packets"].get<size_t>(), packets);
}

// With no `check` a case tests only its exit code, as "--rate 5e6" does.
struct Case {
    const char* name;
    std::string args;
    Bytes input;
    int exit_code;
    std::function<void(const CliRun&)> check = [](const CliRun&) {};
};

}  // namespace

TEST(AnalyseCliBadInput, EachCaseEndsWithItsExitCodeAndItsFacts) {
    const Bytes whole = capture();
    const Bytes hostile = capture(hostile_texts());
    Bytes flipped = whole;
    // Byte 7 × 188 is the sync byte of the eighth packet; losing it should cost exactly that
    // packet: 17 counted, one loss of 188 bytes.
    flipped[7 * 188] = 0x46;
    // Builds a check for refused runs: stderr must name `option` and stdout must stay empty.
    auto refused = [](const char* option) {
        return [option](const CliRun& r) {
            EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
        };
    };
    // Worked numbers: cutting 50 bytes leaves 17 whole packets and 188 − 50 = 138 trailing bytes,
    // and 470 bytes are 2 × 188 + 94.
    const std::vector<Case> cases = {
        {"whole capture", "--json {in}", whole, 0,
         [](const CliRun& r) { expect_counts(r, kPackets, 0); }},
        {"from a pipe", "--json -", head(whole, whole.size() - 50), 0,
         [](const CliRun& r) { expect_counts(r, kPackets - 1, 138); }},
        {"three packets", "--json {in}", head(whole, 3 * 188), 0,
         [](const CliRun& r) { expect_counts(r, 3, 0); }},
        {"one packet", "--json {in}", head(whole, 188), 0,
         [](const CliRun& r) { expect_counts(r, 1, 0); }},
        {"two and a half packets", "--json {in}", head(whole, 470), 0,
         [](const CliRun& r) { expect_counts(r, 2, 94); }},
        {"junk between packets", "--json {in}", inserted(whole, 6 * 188, junk(333)), 0,
         [](const CliRun& r) {
             // The 333 junk bytes sit after six packets, at byte 6 × 188 = 1128, which the log
             // entry names with the lost length; all 18 packets are still counted.
             expect_counts(r, kPackets, 0, 1, 333);
             const json log = parse(r)["log"];
             EXPECT_NE(std::find(log.begin(), log.end(), "no_sync - input;1128;333"), log.end());
         }},
        {"junk before the first and after the last packet", "--json {in}",
         inserted(inserted(whole, 0, junk(100)), whole.size() + 100, junk(999)), 0,
         [](const CliRun& r) {
             // Junk ahead of the first packet is counted as skipped, not as a sync loss, while
             // junk after the last packet is counted as trailing.
             expect_counts(r, kPackets, 999);
             EXPECT_EQ(parse(r)["skipped_bytes"], 100);
         }},
        {"a corrupt sync byte", "--json {in}", flipped, 0,
         [](const CliRun& r) { expect_counts(r, kPackets - 1, 0, 1, 188); }},
        {"trailing bytes in the text report", "{in}", head(whole, 5 * 188 + 100), 0,
         [](const CliRun& r) {
             // 5 × 188 + 100 bytes give five packets and 100 trailing bytes, and 940 = 5 × 188 is
             // where the trailing bytes start.
             EXPECT_NE(r.out.find("100 after the last whole packet"), std::string::npos);
             EXPECT_NE(r.out.find("trailing - input;940;100"), std::string::npos);
         }},
        {"junk only", "--json {in}", junk(5000), 1,
         [](const CliRun& r) {
             EXPECT_NE(r.err.find("not an MPEG transport stream"), std::string::npos);
         }},
        {"nothing on stdin",
         "--json -",
         {},
         1,
         [](const CliRun& r) { EXPECT_NE(r.err.find("is empty"), std::string::npos); }},
        {"text that is not text, JSON", "--json {in}", hostile, 0,
         [](const CliRun& r) {
             // The damaged text must not cost any packet.
             const json j = parse(r);
             EXPECT_EQ(j["packets"], kPackets);
             // Each raw country byte is expected back as the code point of the same value.
             EXPECT_EQ(j["tables"]["tot"]["country_code"], "\u00FF\u00FE\u00C3");
             ASSERT_EQ(j["services"].size(), 1u);
             // DVB text ends at its first invalid sequence.
             EXPECT_EQ(j["services"][0]["name"], "Abc");
             // The NIT and the EPG are still reported even though their text is damaged.
             EXPECT_TRUE(j["tables"]["nit"].is_object());
             EXPECT_FALSE(j["epg"].empty());
         }},
        {"text that is not text, text report", "{in}", hostile, 0,
         [](const CliRun& r) {
             // Whatever the input bytes, the text report must be valid UTF-8.
             EXPECT_TRUE(valid_utf8(r.out));
             EXPECT_NE(r.out.find("Services"), std::string::npos);
         }},
        {"text that is not text, tree", "--tree {in}", hostile, 0,
         [](const CliRun& r) {
             EXPECT_TRUE(valid_utf8(r.out));
             // The tree view shows the country code with the same byte-to-code-point reading as
             // the JSON.
             EXPECT_NE(r.out.find("country_code = \u00FF\u00FE\u00C3"), std::string::npos);
         }},
        {"unwritable --pcr-csv", "--pcr-samples 257 --pcr-csv /nonexistent/x/pcr.csv {in}", whole,
         1, refused("/nonexistent/x/pcr.csv")},
        {"unwritable --epg-csv", "--epg-csv /nonexistent/x/guide.csv {in}", whole, 1,
         refused("/nonexistent/x/guide-1.csv")},
        {"--pcr-csv on a full disk", "--pcr-samples 257 --pcr-csv /dev/full {in}", whole, 1,
         refused("/dev/full")},
        {"the report on a full disk", "--json {in} > /dev/full", whole, 1,
         refused("cannot write the report")},
        {"the tree on a full disk", "--tree {in} > /dev/full", whole, 1,
         refused("cannot write the report")},
        {"two inputs", "{in} {in}", whole, 2, refused("more than one input")},
        {"--help", "--help", whole, 0,
         [](const CliRun& r) { EXPECT_EQ(r.out.rfind("Usage: zentrio-analyse", 0), 0u); }},
        {"--transfer inf", "--transfer inf {in}", whole, 2, refused("--transfer")},
        {"--transfer 1e300", "--transfer 1e300 {in}", whole, 2, refused("--transfer")},
        {"--transfer -1", "--transfer -1 {in}", whole, 2, refused("--transfer")},
        {"--transfer 187", "--transfer 187 {in}", whole, 2, refused("--transfer")},
        {"--transfer 4194305", "--transfer 4194305 {in}", whole, 2, refused("--transfer")},
        {"--transfer 188", "--json --transfer 188 {in}", whole, 0,
         [](const CliRun& r) { expect_counts(r, kPackets, 0); }},
        {"--rate inf", "--rate inf {in}", whole, 2, refused("--rate")},
        {"--rate nan", "--rate nan {in}", whole, 2, refused("--rate")},
        {"--rate 1e300", "--rate 1e300 {in}", whole, 2, refused("--rate")},
        {"--rate 0", "--rate 0 {in}", whole, 2, refused("--rate")},
        {"--rate -5e6", "--rate -5e6 {in}", whole, 2, refused("--rate")},
        {"--pcr-samples -1", "--pcr-samples -1 {in}", whole, 2, refused("--pcr-samples")},
        {"--rate 5e6", "--json --rate 5e6 {in}", whole, 0},
        {"--duration inf", "--duration inf --source emulator:x#y", {}, 2, refused("--duration")},
        {"--duration 1e300",
         "--duration 1e300 --source emulator:x#y",
         {},
         2,
         refused("--duration")},
        {"--duration -1", "--duration -1 --source emulator:x#y", {}, 2, refused("--duration")},
        {"--pcr-samples 8191", "--pcr-samples 8191 {in}", whole, 2, refused("--pcr-samples")},
        {"--pcr-samples 1.5", "--pcr-samples 1.5 {in}", whole, 2, refused("--pcr-samples")},
        {"--pcr-samples 1e300", "--pcr-samples 1e300 {in}", whole, 2, refused("--pcr-samples")},
    };
    // One Workdir serves all cases, so every run rewrites in.ts and its stderr file; the cases
    // therefore run one after another.
    const Workdir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = dir.run(c.args, c.input);
        // stderr is printed on a wrong exit code, and the case's own check still runs afterwards.
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        c.check(r);
    }
}

TEST(AnalyseCliBadInput, ACaptureCutAtAnyByteOfItsLastPacket) {
    const Bytes whole = capture();
    const Workdir dir;
    // Several runs at once: each mostly waits for its threads to start and end.
    std::vector<std::future<CliRun>> runs;
    // Each residue r from 1 to 187 cuts the capture r bytes into its last packet, so every
    // possible partial length is tried.
    for (size_t residue = 1; residue < 188; ++residue) {
        // `dir` and `whole` are captured by reference; they outlive the futures because every
        // future is collected below before the test returns.
        runs.push_back(std::async(std::launch::async, [&, residue] {
            // Each run gets its own file name, so parallel runs never overwrite one another's
            // input or stderr.
            return dir.run("--json {in}", head(whole, (kPackets - 1) * 188 + residue),
                           "cut-" + std::to_string(residue) + ".ts");
        }));
        // After every eighth launch it waits for the oldest of the last eight, which paces the
        // launches; the other seven may still be running.
        if (runs.size() % 8 == 0) runs[runs.size() - 8].wait();
    }
    for (size_t residue = 1; residue < 188; ++residue) {
        SCOPED_TRACE(residue);
        // runs[residue - 1] holds the run for that residue, since the launches went in the same
        // order.
        const CliRun r = runs[residue - 1].get();
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Seventeen whole packets, and the residue bytes counted as trailing.
        expect_counts(r, kPackets - 1, residue);
    }
}

TEST(AnalyseCliBadInput, AFileNameThatIsNotUtf8) {
    const Workdir dir;
    // "\xE9" is a lone byte that is not valid UTF-8 on its own.
    const CliRun r = dir.run("--json {in}", capture(), "caf\xE9.ts");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string source = parse(r)["source"];
    // The report is expected to show U+FFFD in place of the bad byte, with the rest of the path
    // unchanged.
    EXPECT_EQ(source, (dir.path() / "caf\uFFFD.ts").string());
}

TEST(AnalyseCliBadInput, TheExampleCutOfARealCapture) {
    ZENTRIO_NEEDS_CAPTURES();
    // A megabyte of a real capture: 5577 whole packets and 100 bytes.
    const std::string path = std::string(ZENTRIO_STREAMS_DIR) + "/tsduck/test-108.ts";
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(1'048'576);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file shorter than the megabyte fails the read and stops the test here.
    ASSERT_TRUE(in) << path;
    const Workdir dir;
    // The file and stdin paths must count the same packets and trailing bytes.
    for (const char* args : {"--json {in}", "--json -"}) {
        SCOPED_TRACE(args);
        const CliRun r = dir.run(args, bytes);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_counts(r, 5577, 100);
    }
}
