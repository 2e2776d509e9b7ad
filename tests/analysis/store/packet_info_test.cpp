/*
 * Checks that parse_packet_info reads a transport packet's header fields and finds where its
 * payload starts, whether a PES header or a table section begins there, and the section's table
 * id, for each adaptation_field_control value.
 */
#include "analysis/store/packet_info.h"

#include <gtest/gtest.h>

#include "tests/support/packet_builder.h"

using namespace zentrio;
using test::make_packet;
using test::PacketSpec;

TEST(PacketInfo, PayloadRuleForEachAdaptationFieldControl) {
    // One packet built from spec, with the payload offset, PES start flag and table id expected
    // for it; 0xFF stands where no table id is read.
    struct Case {
        const char* name;
        PacketSpec spec;
        int payload;
        bool pes_start;
        uint8_t table_id;
    };
    // Example: afc 3 on PID 17 with a 2-byte adaptation field gives 4 + 1 + 2 = 7; pointer 1 then
    // skips its own byte and one more, reaching 9, where 0x42 lies. On PID 0x200 the offset stays
    // at 7.
    const Case cases[] = {
        {"afc1 section start skips the pointer",
         {.pid = 0, .afc = 1, .pusi = true, .payload = {0x02, 0xAA, 0xBB, 0x00}},
         7,
         false,
         0x00},
        {"afc1 pointer skipped on a PID >= 32 too",
         {.pid = 0x100, .afc = 1, .pusi = true, .payload = {0x00, 0x02}},
         5,
         false,
         0xFF},
        {"afc1 PES start",
         {.pid = 0x100, .afc = 1, .pusi = true, .payload = {0, 0, 1, 0xE0}},
         4,
         true,
         0xFF},
        {"afc1 continuation", {.pid = 0, .afc = 1, .payload = {0x42}}, 4, false, 0xFF},
        {"afc3 section start after adaptation",
         {.pid = 17, .afc = 3, .pusi = true, .adaptation_length = 2, .payload = {0x01, 0xFF, 0x42}},
         9,
         false,
         0x42},
        {"afc3 pointer not skipped for PID >= 32",
         {.pid = 0x200, .afc = 3, .pusi = true, .adaptation_length = 2, .payload = {0x00, 0x02}},
         7,
         false,
         0xFF},
        {"afc3 PES start",
         {.pid = 0x200, .afc = 3, .pusi = true, .adaptation_length = 1, .payload = {0, 0, 1}},
         6,
         true,
         0xFF},
        {"afc2 adaptation only", {.pid = 0x200, .afc = 2, .pusi = true}, 4, false, 0xFF},
    };
    // The case name goes with every expectation, so a failure names the case that broke.
    for (const auto& c : cases) {
        const auto p = make_packet(c.spec);
        const PacketInfo i = parse_packet_info(p.data());
        EXPECT_EQ(i.payload, c.payload) << c.name;
        EXPECT_EQ(i.pes_start, c.pes_start) << c.name;
        EXPECT_EQ(i.table_id, c.table_id) << c.name;
    }
}

TEST(PacketInfo, ReservedAdaptationControlHasNoPayloadAndHeaderFieldsParse) {
    auto p = make_packet({.pid = 0x1FFF, .cc = 9, .afc = 1, .pusi = true, .tei = true});
    // Byte 3 holds adaptation_field_control in bits 5 and 4; 0x09 sets it to the reserved 0 and
    // keeps continuity counter 9.
    p[3] = 0x09;  // afc 0
    const PacketInfo i = parse_packet_info(p.data());
    EXPECT_EQ(i.pid, 0x1FFF);
    EXPECT_TRUE(i.transport_error);
    EXPECT_EQ(i.adaptation_field_control, 0);
    EXPECT_EQ(i.continuity_counter, 9);
    EXPECT_FALSE(i.pes_start);
    EXPECT_EQ(i.table_id, 0xFF);
    // With no payload the offset points at the packet's end, 188.
    EXPECT_EQ(i.payload, 188);

    const auto d = make_packet({.afc = 3, .discontinuity = true});
    EXPECT_TRUE(parse_packet_info(d.data()).discontinuity);
    // An adaptation field of length 0 has no flags byte, so a set top bit in byte 5 must not be
    // taken as the discontinuity indicator.
    auto empty_af = make_packet({.afc = 3, .adaptation_length = 0});
    empty_af[5] = 0x80;  // first payload byte, not a flags byte
    EXPECT_FALSE(parse_packet_info(empty_af.data()).discontinuity);
}
