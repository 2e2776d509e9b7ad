// NIT, SDT, EIT, TDT/TOT and MIP through decode_packet.
#include <gtest/gtest.h>

#include <functional>

#include "tests/analysis/tables/decoder_fixture.h"

namespace zentrio::test {
namespace {

using SiTest = DecoderTest;

// Builds a NIT with a tag-0x40 descriptor holding the name and one transport stream entry (ids 1
// and 2) carrying a tag-0x5A descriptor of eleven zero bytes.
Bytes nit(uint16_t network_id, uint8_t version, const std::string& name) {
    return network_section(0x40, network_id, version, descriptor(0x40, text(name)),
                           {{1, 2, descriptor(0x5A, Bytes(11, 0))}});
}

// Returns the first tag-0x40 descriptor's payload as raw bytes with no text decoding, or an empty
// string when there is none.
std::string network_name(const nit_table& t) {
    for (const auto& d : t.descriptors)
        if (d.tag == 0x40) return std::string(d.payload.begin(), d.payload.end());
    return {};
}

// A loop length running past its section (the CRC still good): the decoder
// keeps what is there, marks the record cut short, and goes on to the next
// packet rather than reading the missing bytes forever.
TEST_F(SiTest, LoopsRunningPastTheSectionMarkTheRecordCutShort) {
    // The PAT comes first so the SDT below is published rather than held until a PAT arrives.
    feed_section(0, pat_section(1, 1, {{1, 0x100}}));
    // The two descriptors take 4 + 6 = 10 bytes, so the declared 30 runs 20 bytes past the
    // section; both are still kept.
    Bytes nit_body = {0xF0, 30};  // network_descriptors_length 30, 10 there
    for (uint8_t b : descriptor(0x40, text("ab"))) nit_body.push_back(b);
    for (uint8_t b : descriptor(0x5F, {0, 0, 0, 1})) nit_body.push_back(b);
    Bytes sdt_body = {0x00, 0x01, 0xFF, 0x00, 0x01, 0xFC, 0x80, 30};  // loop 30, 7 there
    for (uint8_t b : service_descriptor(1, "p", "s")) sdt_body.push_back(b);
    Bytes eit_body = {0x00, 0x01, 0x00, 0x01, 0x00, 0x4E,        // ts, onid, segment, last
                      0x00, 0x07, 0xE4, 0x5A, 0x12, 0x00, 0x00,  // event 7, start
                      0x00, 0x30, 0x00, 0x80, 40};               // duration, loop 40
    // The descriptor takes 2 + 5 = 7 of the 40 bytes the event's loop declares.
    for (uint8_t b : descriptor(0x4D, {'e', 'n', 'g', 0, 0})) eit_body.push_back(b);
    struct Case {
        const char* what;
        uint16_t pid;
        Bytes section;
        // A lambda, so each case loads its table only after feeding it, and the three record types
        // are compared through their common SectionRecord base.
        std::function<std::shared_ptr<const SectionRecord>()> record;
        size_t descriptors;
    };
    const Case cases[] = {
        {"NIT", 16, long_section(0x40, 1, 1, nit_body),
         [&] { return std::shared_ptr<const SectionRecord>(ctx.nit.load()); }, 1},
        {"SDT", 17, long_section(0x42, 1, 1, sdt_body),
         [&] { return std::shared_ptr<const SectionRecord>(ctx.sdt.load()); }, 1},
        {"EIT", 18, long_section(0x4E, 1, 1, eit_body),
         [&] { return std::shared_ptr<const SectionRecord>(ctx.eit.load()); }, 1},
    };
    for (const Case& c : cases) {
        feed_section(c.pid, c.section);
        const auto record = c.record();
        ASSERT_TRUE(record) << c.what;
        EXPECT_TRUE(record->truncated) << c.what;
    }
    // Every descriptor actually present is kept: two in the NIT, one each in the SDT service and
    // the EIT event.
    EXPECT_EQ(ctx.nit.load()->descriptors.size(), 2u);
    EXPECT_EQ(ctx.sdt.load()->services.at(0).descriptors.size(), 1u);
    EXPECT_EQ(ctx.eit.load()->events.at(0).descriptors.size(), 1u);
    // Whole sections are not marked.
    feed_section(16, nit(1, 2, "whole"));
    // A complete NIT of a new version replaces the cut-short one and is not marked.
    EXPECT_FALSE(ctx.nit.load()->truncated);
}

// Both NIT sections fit one packet, yet only the first is decoded from it; the second waits for
// the next packet on the PID.
TEST_F(SiTest, TwoNitSectionsInOnePacketAreDecodedOnePerPacket) {
    Bytes both = nit(1, 0, "first");
    const Bytes second = nit(2, 0, "second");
    both.insert(both.end(), second.begin(), second.end());
    // 183 is the 184-byte payload less the pointer_field.
    ASSERT_LT(both.size(), 183u);
    uint8_t cc = 0;
    feed(packetize(16, both, cc));
    ASSERT_TRUE(ctx.nit.load());
    EXPECT_EQ(network_name(*ctx.nit.load()), "first");
    EXPECT_EQ(ctx.nit.load()->transport_streams.at(0).descriptors.at(0).tag, 0x5A);

    // The second waits in the carry until the next NIT packet.
    feed(make_packet({.pid = 16, .cc = cc}));
    // A plain packet on PID 16, its continuity counter following packetize's, lets the carried
    // second section be decoded.
    EXPECT_EQ(network_name(*ctx.nit.load()), "second");
    EXPECT_EQ(count(Etr::CrcError), 0);
    EXPECT_EQ(count(Etr::NitActualError), 0);
}

TEST_F(SiTest, NitContinuationWithWrongPointerAbandonsTheSection) {
    // A 250-byte name makes the section longer than one packet's payload, so it spans two.
    Bytes long_name(250, 'n');
    const Bytes big = network_section(0x40, 9, 0, descriptor(0x40, long_name), {});
    ASSERT_GT(big.size(), 184u);
    Bytes p1{0x00};
    p1.insert(p1.end(), big.begin(), big.begin() + 183);
    const size_t missing = big.size() - 183;
    // With the pointer one past the section's remaining bytes, the continuation does not end where
    // the pointer says, so the section is abandoned: nothing is published and no CRC error is
    // counted.
    Bytes p2{uint8_t(missing + 1)};  // one byte too many
    p2.insert(p2.end(), big.begin() + 183, big.end());
    p2.push_back(0xFF);
    const Bytes next = nit(3, 0, "next");
    p2.insert(p2.end(), next.begin(), next.end());
    feed(raw_packet(16, p1, true, 0));
    feed(raw_packet(16, p2, true, 1));
    EXPECT_FALSE(ctx.nit.load());
    EXPECT_EQ(count(Etr::CrcError), 0);

    // The right pointer completes it.
    p2[0] = uint8_t(missing);
    // Offset 1 + missing skips the pointer_field and the continuation bytes, landing on the extra
    // 0xFF.
    p2.erase(p2.begin() + 1 + long(missing));  // drop the extra 0xFF
    // Counters 2 and 3 carry on from 0 and 1, so the retry adds no continuity break.
    feed(raw_packet(16, p1, true, 2));
    feed(raw_packet(16, p2, true, 3));
    ASSERT_TRUE(ctx.nit.load());
    EXPECT_EQ(ctx.nit.load()->network_id, 9);
}

// On PID 16 table_id 0x41 is published as a NIT, 0x42 counts NitActualError, and 0x72 is stored as
// a stuffing table without an error.
TEST_F(SiTest, NitTableIdsOnPid16) {
    feed_section(16, network_section(0x41, 5, 0, {}, {{1, 1}, {2, 2}}));
    ASSERT_TRUE(ctx.nit.load());
    EXPECT_EQ(ctx.nit.load()->table_id, 0x41);
    feed_section(16, long_section(0x42, 1, 0, Bytes(12, 0)));
    EXPECT_EQ(count(Etr::NitActualError), 1);
    feed_section(16, Bytes{0x72, 0x70, 0x03, 0, 0, 0});
    EXPECT_EQ(count(Etr::NitActualError), 1);
    ASSERT_TRUE(ctx.st.load());
    EXPECT_EQ(ctx.st.load()->pid, 16);
}

// The PAT's program 0 entry names PID 0x20 as the network PID, so a NIT found there is decoded as
// it would be on PID 16.
TEST_F(SiTest, NitOnTheNetworkPidOfThePat) {
    feed_section(0, pat_section(1, 0, {{0, 0x0020}, {5, 0x100}}));
    feed_section(0x20, nit(77, 1, "elsewhere"));
    ASSERT_TRUE(ctx.nit.load());
    EXPECT_EQ(ctx.nit.load()->network_id, 77);
}

TEST_F(SiTest, TdtAndTotInOnePacket) {
    // An 8-byte TDT with no CRC, followed in the same payload by a TOT.
    Bytes both{0x70, 0x70, 0x05, 0xE3, 0x4B, 0x12, 0x34, 0x56};
    Bytes tot{0x73, 0x70, 0x00, 0xE3, 0x4B, 0x12, 0x34, 0x57, 0xF0, 0x0F};
    const Bytes lto = descriptor(
        0x58, {'F', 'R', 'A', 0x02, 0x01, 0x00, 0xE3, 0x9C, 0x01, 0x00, 0x00, 0x02, 0x00});
    tot.insert(tot.end(), lto.begin(), lto.end());
    // section_length counts the bytes after the length field plus the CRC added next: 25 - 3 + 4 =
    // 26.
    tot[2] = uint8_t(tot.size() - 3 + 4);
    add_crc(tot);
    both.insert(both.end(), tot.begin(), tot.end());
    feed_section(20, both);
    auto t = ctx.tdt.load();
    ASSERT_TRUE(t);
    // Both flags are set because one packet carried both tables.
    EXPECT_EQ(t->presence, kTdtSeen | kTotSeen);
    EXPECT_EQ(t->tdt_utc_time, 0xE34B123456u);
    EXPECT_EQ(t->tot_utc_time, 0xE34B123457u);
    EXPECT_EQ(std::string(t->country_code.begin(), t->country_code.end()), "FRA");
    EXPECT_EQ(t->local_time_offset, 0x0100);
    EXPECT_EQ(t->next_time_offset, 0x0200);
    // The record keeps the whole payload after the pointer_field, 183 bytes.
    EXPECT_EQ(t->payload.size(), 184u - 1);

    // A TDT alone: only its flag, the TOT fields stay.
    feed_section(20, Bytes{0x70, 0x70, 0x05, 0xE3, 0x4C, 0x00, 0x00, 0x00});
    t = ctx.tdt.load();
    // A TDT alone sets only its flag; the TOT fields from before are kept.
    EXPECT_EQ(t->presence, kTdtSeen);
    EXPECT_EQ(t->tot_utc_time, 0xE34B123457u);

    for (uint8_t id : {0x70, 0x72, 0x73}) {
        feed_section(20, Bytes{id, 0x70, 0x02, 0, 0});  // too short to take, but a known table
    }
    EXPECT_EQ(count(Etr::TdtError), 0);
    // Table id 0x71 is not taken on PID 20 and counts one TdtError.
    feed_section(20, Bytes{0x71, 0x70, 0x05, 0, 0, 0, 0, 0});
    EXPECT_EQ(count(Etr::TdtError), 1);

    Bytes bad = tot;
    // Flipping a bit in the TOT's time field breaks its CRC, counted once.
    bad[5] ^= 1;
    feed_section(20, bad);
    EXPECT_EQ(count(Etr::CrcError), 1);
}

TEST_F(SiTest, EitSectionsAndForeignTableIds) {
    const Bytes short_event = descriptor(0x4D, {'f', 'r', 'e', 4, 'N', 'e', 'w', 's', 0});
    feed_section(18, eit_section(0x4E, 0x0101, 1, {{0x10, short_event}, {0x11}}));
    auto eit = ctx.eit.load();
    ASSERT_TRUE(eit);
    EXPECT_EQ(eit->service_id, 0x0101);
    ASSERT_EQ(eit->events.size(), 2u);
    EXPECT_EQ(eit->events[0].event_id, 0x10);
    EXPECT_EQ(eit->events[0].start_mjd(), 0xE34B);
    EXPECT_EQ(eit->events[0].start_bcd(), 0x123000u);
    EXPECT_EQ(eit->events[0].duration, 0x013000u);
    EXPECT_EQ(eit->events[0].descriptors.at(0).tag, 0x4D);

    // A section of a table outside 0x4E..0x6F resets the assembly and counts nothing.
    Bytes big = eit_section(0x50, 0x0202, 1, {{1, Bytes(250, 0x20)}});
    uint8_t cc = 0;
    auto packets = packetize(18, big, cc);
    feed(packets[0]);  // in progress
    // Table id 0x70 on PID 18 breaks off the assembly, so the second packet completes nothing.
    feed_section(18, long_section(0x70, 1, 0, Bytes(12, 0)));
    feed(packets[1]);
    // Neither the broken-off section nor the foreign one replaces the EIT, and the sum of every
    // Etr counter stays zero.
    EXPECT_EQ(ctx.eit.load(), eit);
    EXPECT_EQ(count(Etr::CrcError), 0);
    int32_t total = 0;
    for (size_t i = 0; i < kEtrCount; ++i) total += count(Etr(i));
    EXPECT_EQ(total, 0);

    // The panel's Reset drops a section in progress.
    cc = 0;
    packets = packetize(18, big, cc);
    feed(packets[0]);
    // reset_eit_assembly discards the first packet's bytes, so the second packet alone completes
    // nothing.
    reset_eit_assembly(ctx);
    feed(packets[1]);
    EXPECT_EQ(ctx.eit.load(), eit);
    // Both packets fed again in order complete the section, and the table-0x50 EIT is published.
    feed(packets);
    EXPECT_EQ(ctx.eit.load()->service_id, 0x0202);
}

TEST_F(SiTest, SdtBeforeThePatIsTakenAgainLater) {
    const Bytes sdt = sdt_section(1, 2, 0, {{0x10, "Prov", "One"}, {0x11, "Prov", "Two"}});
    feed_section(17, sdt);
    // An SDT before any PAT is neither published nor creates programs.
    EXPECT_FALSE(ctx.sdt.load());
    EXPECT_EQ(state.program_list.size(), 0u);

    // The PAT links the SDT held since; its next repetition changes nothing.
    feed_section(0, pat_section(1, 0, {{0x10, 0x100}, {0x11, 0x110}}));
    ASSERT_TRUE(ctx.sdt.load());
    EXPECT_EQ(state.program_list.find(0x10)->service_name, "One");
    feed_section(0x100, pmt_section(0x10, 0, 0x101, {{0x02, 0x101}, {0x03, 0x102}}));
    const auto first = ctx.sdt.load();
    // An identical repetition publishes no new record.
    feed_section(17, sdt);
    EXPECT_EQ(ctx.sdt.load(), first);
    // A continuation packet after a complete SDT starts it afresh: the next one is taken again.
    feed(make_packet({.pid = 17}));
    EXPECT_TRUE(ctx.sdt_changed.load());
    feed_section(17, sdt);
    auto table = ctx.sdt.load();
    EXPECT_NE(table, first);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->services.size(), 2u);

    const s_program_list* one = state.program_list.find(0x10);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->service_name, "One");
    EXPECT_EQ(one->provider_name, "Prov");
    EXPECT_EQ(one->service_type, 1);
    EXPECT_EQ(one->eit_flags, 3);
    EXPECT_EQ(one->ca_byte, 4 << 1);
    // The program entry joins the SDT's names with the PMT's pcr_pid and streams.
    EXPECT_EQ(one->pcr_pid, 0x101);
    ASSERT_TRUE(one->streams);
    EXPECT_EQ(one->streams->streams.size(), 2u);
    const s_program_list* two = state.program_list.find(0x11);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->pmt_pid, 0x110);
    // The second program's PMT PID is recorded as PSI with stream type 128 though no PMT came on
    // it.
    EXPECT_EQ(record(0x110)->kind, kKindPsi);
    EXPECT_EQ(record(0x110)->stream_type, 128);
    EXPECT_TRUE(ctx.programs.load()->programs[1].service);

    // SDT other names no program of this stream.
    feed_section(17, sdt_section(9, 2, 0, {{0x11, "Other", "Elsewhere"}}, 0x46));
    EXPECT_EQ(two->service_name, "Two");
    EXPECT_EQ(ctx.sdt.load()->table_id, 0x46);
}

TEST_F(SiTest, ServiceNamesGoThroughTheInjectedTextDecoder) {
    // The injected decoder wraps names in angle brackets, showing that service names pass through
    // it.
    ctx.decode_text = [](const uint8_t* b, size_t n) { return "<" + std::string(b, b + n) + ">"; };
    feed_section(0, pat_section(1, 0, {{0x10, 0x100}}));
    feed_section(17, sdt_section(1, 2, 0, {{0x10, "P", "N"}}));
    EXPECT_EQ(state.program_list.find(0x10)->service_name, "<N>");

    // fallback_dvb_text converts the given DVB text bytes on its own to the UTF-8 string expected.
    EXPECT_EQ(fallback_dvb_text(reinterpret_cast<const uint8_t*>("\x05\x86M6\x87 \xE9t\xE9"), 9),
              "M6 \xC3\xA9t\xC3\xA9");
}

TEST_F(SiTest, MipIsTakenAndChecked) {
    Bytes mip{0x00, 0x13, 0x00, 0x00, 0x80, 0x00, 0x56, 0x85, 0xB3,
              0x89, 0x54, 0x40, 0x82, 0xD6, 0x00, 0x00, 0x00};
    Packet p = raw_packet(21, mip, true);
    // CRC-32/MPEG-2 over the first 21 bytes, written most significant byte first into bytes 21 to
    // 24, so the record holds 25 bytes.
    const uint32_t crc = crc32_mpeg2(p.data(), 21);
    for (int i = 0; i < 4; ++i) p[size_t(21 + i)] = uint8_t(crc >> (24 - 8 * i));
    feed(p);
    auto m = ctx.mip.load();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->crc_ok);
    EXPECT_EQ(m->synchronization_time_stamp, 0x5685B3u);
    EXPECT_EQ(m->maximum_delay, 0x895440u);
    EXPECT_EQ(m->bytes.size(), 25u);
    EXPECT_EQ(count(Etr::MipStructureError), 0);

    // Flipping a CRC bit leaves the fields readable but fails the check: crc_ok turns false and
    // one MipStructureError is counted.
    p[21] ^= 1;
    feed(p);
    EXPECT_FALSE(ctx.mip.load()->crc_ok);
    EXPECT_EQ(count(Etr::MipStructureError), 1);
}

}  // namespace
}  // namespace zentrio::test
