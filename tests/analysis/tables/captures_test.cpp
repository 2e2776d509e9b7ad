// Real captures decoded packet by packet, against what other tools report
// for the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "tests/analysis/tables/decoder_fixture.h"
#include "tests/support/streams.h"

namespace zentrio::test {
namespace {

// A decoder fixture that feeds a capture through decode_packet one 188-byte packet at a time.
class CaptureTest : public DecoderTest {
  protected:
    // Decodes a whole file; `each` runs after every packet (the tree update's place).
    template <class Fn>
    void decode_file(const std::string& rel, Fn each) {
        const auto data = read_file(stream_path(rel));
        ASSERT_FALSE(data.empty()) << rel;
        // A trailing piece shorter than a packet is left undecoded.
        for (size_t at = 0; at + 188 <= data.size(); at += 188) {
            uint16_t pid = 0;
            // pid receives the packet's PID and is not used here.
            decode_packet(ctx, data.data() + at, 188, pid);
            // What the PMT dissection adds when it shows a PMT.
            auto programs = ctx.programs.load();
            // Each new programs snapshot, told apart by its serial, has its PMTs' PIDs noted once.
            if (programs && programs->serial != seen_programs_) {
                seen_programs_ = programs->serial;
                for (const auto& p : programs->programs)
                    if (p.pmt) note_pmt_pids(ctx, *p.pmt);
            }
            each();
        }
    }
    void decode_file(const std::string& rel) {
        decode_file(rel, [] {});
    }

  private:
    // Serial of the last programs snapshot whose PMTs were noted.
    uint64_t seen_programs_ = 0;
};

// An expected service: its id and names, its PMT and PCR PIDs, and the elementary PIDs its PMT
// lists.
struct Service {
    uint16_t id;
    const char* name;
    const char* provider;
    uint16_t pmt_pid;
    uint16_t pcr_pid;  // 0: no PMT in the capture
    // Empty where the capture has no PMT for the service.
    std::set<uint16_t> streams;
};

struct Capture {
    const char* file;
    std::vector<Service> services;
};

// As ffprobe -show_programs lists them.
const Capture kCaptures[] = {
    {"tsduck/test-108.ts",
     {{3401, "Rai 1", "Rai", 258, 512, {512, 650, 694, 576, 3001, 3002, 2001, 2002, 3101, 699}},
      {3402, "Rai 2", "Rai", 257, 513, {513, 651, 695, 696, 577, 3001, 3002, 2001, 2002, 3101}},
      {3403,
       "Rai 3 TGR Emilia Romagna",
       "Rai",
       256,
       514,
       {514, 652, 697, 2001, 2002, 578, 3001, 3002, 3101}},
      {3404, "Rai Radio1", "Rai", 259, 653, {653, 2001, 2002, 3001, 3002, 3101}},
      {3405, "Rai Radio2", "Rai", 260, 654, {654, 3001, 3002, 2001, 2002, 3101}},
      {3406, "Rai Radio3", "Rai", 261, 655, {655, 3001, 3002, 2001, 2002, 3101}},
      {3411, "Rai News 24", "Rai", 280, 520, {520, 690, 599, 3001, 3002, 2001, 2002, 3101}},
      {3410, "Test HEVC main10", "Rai", 300, 500, {500}}}},
    {"tsduck/test-026.ts", {{257, "France 2", "GR1 A", 110, 120, {120, 130, 131, 132, 140, 142}}}},
    {"tsduck/test-025.ts", {{2064, "P1.1", "DVB", 2064, 256, {4096, 4097}}}},
    {"tsduck/test-018.ts",
     {{1,
       "Italia 1",
       "Mediaset",
       256,
       1620,
       {1620, 1621, 1622, 1619, 7877, 7878, 7879, 7838, 7839}},
      {2,
       "Canale 5",
       "Mediaset",
       257,
       1610,
       {1610, 1611, 1612, 1619, 7877, 7878, 7879, 7838, 7839}},
      {3, "Rete 4", "Mediaset", 258, 0, {}},
      {4, "Iris", "Mediaset", 259, 0, {}},
      {6, "Boing", "Mediaset", 262, 0, {}},
      {7, "La 5", "Mediaset", 263, 0, {}},
      {8, "TgCom24", "Mediaset", 264, 0, {}},
      {9, "Mediaset EXTRA", "Mediaset", 265, 0, {}},
      {10, "Mediaset ITALIA DUE", "Mediaset", 266, 0, {}},
      {12, "Topcrime", "Mediaset", 267, 0, {}},
      {13, "Cartoonito", "", 270, 0, {}},
      {71, "LA7", "", 271, 0, {}},
      {72, "LA7d", "", 272, 0, {}},
      {101, "Radio R101", "", 281, 0, {}},
      {102, "Radio Monte Carlo", "", 282, 0, {}},
      {103, "Radio Monte Carlo 2", "", 283, 0, {}},
      {104, "Virgin radio", "", 284, 0, {}},
      {105, "Radio 105", "", 285, 0, {}},
      {805, "Mediaset On Demand", "Mediaset", 269, 0, {}},
      {899, "Infinity", "", 268, 0, {}}}},
};

TEST_F(CaptureTest, ServicesMatchWhatFfprobeFinds) {
    ZENTRIO_NEEDS_CAPTURES();
    for (const Capture& cap : kCaptures) {
        // Each capture starts from re-initialised tables and empty lists, so the lookups below see
        // only that file.
        tables_init(ctx);
        state.program_list.clear();
        state.pid_list.clear();
        state.pmt_pid_list.clear();
        decode_file(cap.file);
        EXPECT_EQ(count(Etr::CrcError), 0) << cap.file;
        EXPECT_EQ(state.program_list.size(), cap.services.size()) << cap.file;
        for (const Service& want : cap.services) {
            SCOPED_TRACE(std::string(cap.file) + " service " + std::to_string(want.id));
            const s_program_list* got = state.program_list.find(want.id);
            // A missing service ends the whole test, not only this capture.
            ASSERT_TRUE(got);
            EXPECT_EQ(got->service_name, want.name);
            EXPECT_EQ(got->provider_name, want.provider);
            EXPECT_EQ(got->pmt_pid, want.pmt_pid);
            EXPECT_EQ(got->pcr_pid, want.pcr_pid);
            std::set<uint16_t> streams;
            // Streams come from the service's PMT, which is absent when the capture carried none.
            if (got->streams)
                for (const auto& e : got->streams->streams) streams.insert(e.elementary_pid);
            EXPECT_EQ(streams, want.streams);
            // Only services whose PMT gave a PCR PID check that its record is marked as carrying
            // PCR.
            if (want.pcr_pid) {
                EXPECT_TRUE(record(want.pcr_pid)->kind & kKindPcr);
            }
        }
        // Clears the counters so the next capture's CRC count starts at zero.
        state.etr_counters.reset();
    }
}

TEST_F(CaptureTest, ApplicationTablesOfTheItalianSatelliteCapture) {
    ZENTRIO_NEEDS_CAPTURES();
    decode_file("tsduck/test-018.ts");
    auto privates = ctx.privates.load();
    ASSERT_TRUE(privates);
    std::set<uint16_t> pids;
    // Every private table decoded here must have table id 0x74, and PIDs 0x1EC5 and 0x1EC6 must be
    // among those carrying them.
    for (const auto& t : privates->tables) {
        EXPECT_EQ(t->table_id, 0x74);
        pids.insert(t->pid);
    }
    EXPECT_TRUE(pids.count(0x1EC5));
    EXPECT_TRUE(pids.count(0x1EC6));
}

// One EIT section of the French capture (packet 2971) declares more bytes
// than it has: stuffing follows after 302 of its 338, and its CRC fails.
constexpr int32_t kCutEitSections = 1;

TEST_F(CaptureTest, NetworkNameAndDeliveryOfTheFrenchMultiplex) {
    ZENTRIO_NEEDS_CAPTURES();
    std::set<std::string> names;
    std::set<uint8_t> ts_tags;
    std::set<uint32_t> frequencies;  // centre_frequency fields of the terrestrial delivery
    // The callback runs after every packet, so the serial skips a NIT already looked at.
    uint64_t seen = 0;
    decode_file("tsduck/test-184.ts", [&] {
        auto nit = ctx.nit.load();
        if (!nit || nit->serial == seen) return;
        seen = nit->serial;
        // Only the actual network's NIT, table id 0x40, is read: network name descriptors (tag
        // 0x40), and per transport stream its descriptor tags and the centre frequency of each
        // 11-byte terrestrial delivery descriptor (tag 0x5A).
        if (nit->table_id != 0x40) return;
        for (const auto& d : nit->descriptors)
            if (d.tag == 0x40) names.insert(fallback_dvb_text(d.payload.data(), d.payload.size()));
        for (const auto& ts : nit->transport_streams) {
            for (const auto& d : ts.descriptors) {
                ts_tags.insert(d.tag);
                // The first four payload bytes form the frequency, most significant first.
                if (d.tag == 0x5A && d.payload.size() == 11)
                    frequencies.insert(uint32_t(d.payload[0]) << 24 | d.payload[1] << 16 |
                                       d.payload[2] << 8 | d.payload[3]);
            }
        }
    });
    // The multiplexer names its network "F" and leaves the frequency unset (all ones).
    EXPECT_EQ(names, (std::set<std::string>{"F"}));
    EXPECT_TRUE(ts_tags.count(0x5A));
    EXPECT_TRUE(ts_tags.count(0x83));
    EXPECT_EQ(frequencies, (std::set<uint32_t>{0xFFFFFFFF}));
    // The one cut EIT section is the only CRC failure expected.
    EXPECT_EQ(count(Etr::CrcError), kCutEitSections);
    EXPECT_EQ(count(Etr::NitActualError), 0);
}

// "event id: 0x3840 (14400)" followed by "Title: ..." in the reference listing.
std::set<std::pair<uint16_t, std::string>> reference_titles(const std::string& path) {
    std::ifstream in(path);
    std::set<std::pair<uint16_t, std::string>> out;
    std::string line;
    const std::regex id_re(R"(event id: 0x([0-9A-F]{4}))");
    const std::regex title_re(R"(^\s+Title: (.*)$)");
    // -1 means no event id awaits a title. A title line seen then is ignored, and a new id line
    // replaces any id still waiting.
    int id = -1;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, id_re)) {
            id = std::stoi(m[1].str(), nullptr, 16);
        } else if (id >= 0 && std::regex_match(line, m, title_re)) {
            out.insert({uint16_t(id), m[1].str()});
            // Only the first title after an id is kept.
            id = -1;
        }
    }
    return out;
}

// Printable ASCII only, 0x20 to 0x7E. Where char is signed, bytes from 0x80 up are negative and
// fail as well.
bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

TEST_F(CaptureTest, EventNamesOfTheFrenchMultiplex) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto reference =
        reference_titles(stream_path("tsduck/reference/test-184/test-184.2.txt"));
    // More than 20 titles shows the listing was found and parsed.
    ASSERT_GT(reference.size(), 20u);
    std::set<std::pair<uint16_t, std::string>> decoded;
    uint64_t seen = 0;
    decode_file("tsduck/test-184.ts", [&] {
        auto eit = ctx.eit.load();
        if (!eit || eit->serial == seen) return;
        seen = eit->serial;
        for (const auto& e : eit->events) {
            for (const auto& d : e.descriptors) {
                // Tag 0x4D: three language bytes, then the name length at byte 3, then the name.
                if (d.tag != 0x4D || d.payload.size() < 4) continue;
                // The declared length is clamped to what the payload holds. A length of 50 in a
                // 20-byte payload reads 16 bytes.
                const size_t n = std::min<size_t>(d.payload[3], d.payload.size() - 4);
                const std::string name = fallback_dvb_text(d.payload.data() + 4, n);
                // Non-ASCII names are dropped, and the reference's non-ASCII titles are skipped
                // below to match.
                if (ascii(name)) decoded.insert({e.event_id, name});
            }
        }
    });
    EXPECT_EQ(count(Etr::CrcError), kCutEitSections);
    size_t matched = 0, ascii_reference = 0;
    for (const auto& r : reference) {
        if (!ascii(r.second)) continue;
        ++ascii_reference;
        if (decoded.count(r)) ++matched;
    }
    // Every ASCII title the reference lists is decoded under its event id.
    EXPECT_GT(ascii_reference, 20u);
    // Every ASCII reference title must be decoded under the same event id; extra decoded names do
    // not fail the test.
    EXPECT_EQ(matched, ascii_reference);
}

// Whether the section's first bytes lie in the packet (after its header),
// as a section beginning there: eight of them, or as many as the packet
// still holds when it begins at the packet's end.
bool begins_in(const uint8_t* packet, const std::vector<uint8_t>& section) {
    for (size_t at = 4; at < 188; ++at) {
        // Tries every offset after the 4-byte header, comparing fewer bytes near the end: at 184
        // only 4. An empty section makes n 0 everywhere, so it is never found.
        const size_t n = std::min({section.size(), size_t(8), 188 - at});
        if (n > 0 && std::equal(section.begin(), section.begin() + long(n), packet + at))
            return true;
    }
    return false;
}

// Every record the decoder publishes names the packet its section began in:
// sections that waited in a carry buffer or were held until the first PAT
// included.
TEST_F(CaptureTest, EveryRecordNamesThePacketItsSectionBeganIn) {
    ZENTRIO_NEEDS_CAPTURES();
    // Walks every .ts file under the streams directory, however deep.
    const std::filesystem::path root(ZENTRIO_STREAMS_DIR);
    size_t records = 0, captures = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".ts") continue;
        const std::string rel = std::filesystem::relative(entry.path(), root).string();
        const auto data = read_file(entry.path().string());
        if (data.empty() || data[0] != 0x47 || data.size() % 188 != 0)
            continue;  // not packets from byte 0
        ++captures;
        tables_init(ctx);
        // Sections are held until the first PAT, a case each record must pass as well.
        ctx.hold_until_pat = true;
        // Serials already checked in this capture: a record stays loaded across many packets but
        // is checked once.
        std::set<uint64_t> seen;
        const auto check = [&](const SectionRecord* r) {
            if (!r || !seen.insert(r->serial).second) return;
            ++records;
            SCOPED_TRACE(rel + " record " + std::to_string(r->serial));
            // The packet index must fall inside the file.
            ASSERT_GE(r->position.packet, 0);
            ASSERT_LT(size_t(r->position.packet), data.size() / 188);
            EXPECT_TRUE(begins_in(&data[size_t(r->position.packet) * 188], r->section))
                << "packet " << r->position.packet << " table " << int(r->section[0]) << " size "
                << r->section.size();
        };
        decode_file(rel, [&] {
            check(ctx.pat.load().get());
            check(ctx.cat.load().get());
            check(ctx.nit.load().get());
            check(ctx.bat.load().get());
            check(ctx.sdt.load().get());
            check(ctx.eit.load().get());
            check(ctx.tdt.load().get());
            check(ctx.mip.load().get());
            check(ctx.st.load().get());
            check(ctx.rst.load().get());
            if (const auto programs = ctx.programs.load())
                for (const auto& p : programs->programs) check(p.pmt.get());
            if (const auto privates = ctx.privates.load())
                for (const auto& t : privates->tables) check(t.get());
        });
        // An ASSERT inside the check lambda only leaves the lambda, so a fatal failure is caught
        // here to stop the walk.
        if (HasFatalFailure()) return;
    }
    // These floors keep the test from passing on a missing or nearly empty streams directory.
    EXPECT_GT(captures, 8u);
    EXPECT_GT(records, 1000u);
}

}  // namespace
}  // namespace zentrio::test
