/*
 * Checks the NIT, BAT and SDT dissections line by line against hand-built sections and two
 * captured streams. Nit assembles a network section with one transport stream entry around given
 * descriptor bytes. TransportDescriptorLines and FirstLoopLines run DissectNitBat on that section
 * and return the lines of the single descriptor node, so each test compares exactly what one
 * descriptor produces. Payloads too short for their fields yield the descriptor_length line alone.
 * The SDT tests build their bodies inline with Put and read the children of service_information.
 */
#include <gtest/gtest.h>

#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "tests/present/dissect/dissect_support.h"

using namespace zentrio;
using namespace zentrio::test;

namespace {

// Each test owns its tree. ctx writes its lines into that tree and also keeps state the tests read
// after dissecting, such as network_name and the text decoder's last language code.
struct Fixture {
    TextTree tree;
    DissectContext ctx{tree};
    // The section node sits under a "Tables" top node, and the dissection adds its lines below it.
    TreeNode* node = tree.AddTreeNode(tree.AddTreeNode(nullptr, "Tables"), "section");
};

// Gives the expected caption of a descriptor node. The tag goes into the caption, not among the
// node's lines, so descriptor line lists begin with descriptor_length.
std::string Tag(uint8_t tag) {
    return FieldText("tag", tag, DvbDescriptorText(tag));
}

// Builds a NIT body, or a BAT body with table_id 0x4A. It holds network_id 0x3039, then 0xC5
// giving reserved 3, version 2 and current_next 1, then section 0 of 0. The first descriptor loop
// follows, then a transport stream loop with one entry (transport_stream_id 1, original_network_id
// 0x220F) whose descriptors are ts_descriptors.
std::vector<uint8_t> Nit(const std::vector<uint8_t>& first_loop,
                         const std::vector<uint8_t>& ts_descriptors, uint8_t table_id = 0x40) {
    std::vector<uint8_t> b;
    // Each loop length is a 12-bit field under four reserved one bits. The high nibble is ORed
    // into 0xF0 and the low byte follows, so an empty first loop writes 0xF0 0x00.
    Put(b, {0x30, 0x39, 0xC5, 0x00, 0x00, 0xF0 | int(first_loop.size() >> 8),
            int(first_loop.size() & 0xFF)});
    b.insert(b.end(), first_loop.begin(), first_loop.end());
    // Each transport stream entry has six fixed bytes: transport_stream_id, original_network_id,
    // and the reserved bits with transport_descriptors_length. With no descriptors the loop length
    // is 6, as the header test expects.
    const size_t ts_length = 6 + ts_descriptors.size();
    Put(b, {0xF0 | int(ts_length >> 8), int(ts_length & 0xFF), 0x00, 0x01, 0x22, 0x0F,
            0xF0 | int(ts_descriptors.size() >> 8), int(ts_descriptors.size() & 0xFF)});
    b.insert(b.end(), ts_descriptors.begin(), ts_descriptors.end());
    // With both loops empty the body is 15 bytes, while the header test expects section_length 19,
    // so Section adds four bytes beyond the body.
    return Section(table_id, b);
}

// Lines of the single transport descriptor of a NIT, without its tag line.
std::vector<std::string> TransportDescriptorLines(const std::vector<uint8_t>& descriptor) {
    // A fresh Fixture on every call means nothing from an earlier descriptor, such as
    // network_name, carries over.
    Fixture f;
    DissectNitBat(f.ctx, f.node, Nit({}, descriptor), false);
    const TreeNode* group = Find(f.node, "transport_descriptor");
    // Returning a sentinel instead of asserting lets the caller's EXPECT_EQ print the mismatch
    // beside the expected lines.
    if (!group || group->child_count() != 1) return {"<missing>"};
    // This reads descriptor[0], so the descriptor must hold at least its tag byte.
    EXPECT_EQ(group->child(0)->caption(), Tag(descriptor[0]));
    return Lines(group->child(0));
}

// Lines of the single first-loop descriptor of a NIT or BAT.
std::vector<std::string> FirstLoopLines(const std::vector<uint8_t>& descriptor, Fixture& f,
                                        bool is_bat = false) {
    // The fixture belongs to the caller, so the test can afterwards inspect ctx.network_name and
    // other lines of f.node. A BAT is built with table_id 0x4A and dissected with is_bat true.
    DissectNitBat(f.ctx, f.node, Nit(descriptor, {}, is_bat ? 0x4A : 0x40), is_bat);
    // The first loop's node is named by table type: bouquet_descriptors for a BAT,
    // network_descriptors for a NIT.
    const TreeNode* group = Find(f.node, is_bat ? "bouquet_descriptors" : "network_descriptors");
    if (!group || group->child_count() != 1) return {"<missing>"};
    return Lines(group->child(0));
}

}  // namespace

TEST(DissectNit, HeaderAndLoopsOfANetworkTable) {
    Fixture f;
    DissectNitBat(f.ctx, f.node, Nit({}, {}), false);
    const auto lines = Lines(f.node);
    // The first 18 lines cover the header fields and the start of the single transport stream
    // entry. Fields after transport_stream_id sit one indent deeper, under it.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 18);
    EXPECT_EQ(
        head,
        (std::vector<std::string>{
            "table_id = 64 [0x40]", "section_syntax_indicator = 1 [0x1]",
            "reserved_future_use = 0 [0x0]", "reserved = 3 [0x3]", "section_length = 19 [0x13]",
            "network_id = 12345 [0x3039]", "reserved = 3 [0x3]", "version_number = 2 [0x2]",
            "current_next_indicator = 1 [0x1]", "section_number = 0 [0x0]",
            "last_section_number = 0 [0x0]", "reserved_future_use = 15 [0xF]",
            "network_descriptors_length = 0 [0x0]", "reserved_future_use = 15 [0xF]",
            "transport_stream_loop_length = 6 [0x6]", "transport_stream_loop",
            "  transport_stream_id = 1 [0x1]", "    original_network_id = 8719 [0x220F]"}));
    EXPECT_EQ(lines[18], "    reserved_future_use = 15 [0xF]");
    EXPECT_EQ(lines[19], "    transport_descriptor_length = 0 [0x0]");
    EXPECT_EQ(lines[20], "    transport_descriptor");  // present also when empty
    EXPECT_EQ(lines[21].rfind("CRC_32 = ", 0), 0u);
}

// A tag the transport loop does not dissect shows tag and length only; its
// payload is kept beside them.
TEST(DissectNit, UnknownTransportDescriptorKeepsItsBytesWithoutLines) {
    Fixture f;
    // 0xE5 is a tag the transport loop does not dissect; its three payload bytes follow the tag
    // and length bytes.
    DissectNitBat(f.ctx, f.node, Nit({}, {0xE5, 0x03, 0x01, 0x02, 0x03}), false);
    const TreeNode* group = Find(f.node, "transport_descriptor");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Lines(group->child(0)), std::vector<std::string>{"descriptor_length = 3 [0x3]"});
    // Unshown lists the node's bytes that got no line. Here that is the payload, which starts
    // after the two-byte tag and length and is three bytes long.
    EXPECT_EQ(Unshown(group->child(0)), std::vector<std::string>{"descriptor_data at +2/3"});
}

// Frequency and orbital position are BCD digits: 01 17 27 50 reads 011.72750 GHz and 01 92 reads
// 019.2 deg. The flag byte 0x81 gives west_east 1, polarization 00, two zero bits,
// modulation_system 0 and modulation_type 01. Symbol rate 0x0275000 and FEC 3 share the last four
// bytes.
TEST(DissectNit, SatelliteDelivery) {
    // 11.72750 GHz, 19.2 E, horizontal, DVB-S QPSK, 27.5 Ms/s, FEC 3/4.
    EXPECT_EQ(
        TransportDescriptorLines(
            {0x43, 0x0B, 0x01, 0x17, 0x27, 0x50, 0x01, 0x92, 0x81, 0x02, 0x75, 0x00, 0x03}),
        (std::vector<std::string>{
            "descriptor_length = 11 [0xB]", "frequency = 011.72750 GHz",
            "orbital_position = 019.2 deg", "west_east_flag = 1 [0x1] (eastern position)",
            "polarization = 0 [0x0] (linear - horizontal)", "reserved_zero_future_use = 0 [0x0]",
            "modulation_system = 0 [0x0] (DVB-S)", "modulation_type = 1 [0x1] (QPSK)",
            "symbol_rate = 027.5000 Ms/s", "FEC_inner = 3 [0x3] (3/4 conv. code rate)"}));
    // DVB-S2, vertical, roll-off 0.25, 8PSK, FEC 15.
    const auto s2 = TransportDescriptorLines(
        {0x43, 0x0B, 0x01, 0x23, 0x45, 0x00, 0x02, 0x82, 0x2E, 0x02, 0x20, 0x00, 0x0F});
    // The flag byte 0x2E = 0010 1110 gives west_east 0, polarization 01, roll_off 01,
    // modulation_system 1 and modulation_type 10. With modulation_system 1 the two bits after
    // polarization are shown as roll_off instead of reserved_zero_future_use, which puts roll_off
    // at index 5.
    EXPECT_EQ(s2[4], "polarization = 1 [0x1] (linear - vertical)");
    EXPECT_EQ(s2[5], "roll_off = 1 [0x1] (α = 0,25)");
    EXPECT_EQ(s2[6], "modulation_system = 1 [0x1] (DVB-S2)");
    EXPECT_EQ(s2[7], "modulation_type = 2 [0x2] (8PSK)");
    EXPECT_EQ(s2[9], "FEC_inner = 15 [0xF] (no conv. coding)");
}

TEST(DissectNit, TerrestrialDelivery) {
    // 498 MHz, bandwidth code 5, HP, 64-QAM non-hierarchical, 2/3, 1/4, 8k.
    const auto lines = TransportDescriptorLines(
        {0x5A, 0x0B, 0x02, 0xF7, 0xE3, 0x40, 0xBF, 0x81, 0x1A, 0xFF, 0xFF, 0xFF, 0xFF});
    // centre_frequency bytes 02 F7 E3 40 are 49,800,000 and are shown times 10 as 498000000 Hz.
    // 0xBF splits into bandwidth 101, priority 1, time slicing 1, MPE-FEC 1 and reserved 11. 0x81
    // splits into constellation 10, hierarchy 000 and HP rate 001. 0x1A splits into LP rate 000,
    // guard 11, mode 01 and other_frequency 0.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "descriptor_length = 11 [0xB]", "centre_frequency = 498000000 Hz",
            "bandwidth = 5 [0x5] reserved for future use", "priority = 1 [0x1] HP (high priority)",
            "Time_Slicing_indicator = 1 [0x1]", "MPE-FEC_indicator = 1 [0x1]",
            "reserved_future_use = 3 [0x3]", "constellation = 2 [0x2] 64-QAM",
            "hierarchy_information = 0 [0x0] non-hierarchical, native interleaver",
            "code_rate_HP_stream = 1 [0x1] 2/3", "code_rate_LP_stream = 0 [0x0] 1/2",
            "guard_interval = 3 [0x3] 1/4", "transmission_mode = 1 [0x1] 8k mode",
            "other_frequency_flag = 0 [0x0]", "reserved_future_use = 4294967295 [0xFFFFFFFF]"}));
    // Ten bytes or less: tag and length only.
    EXPECT_EQ(TransportDescriptorLines({0x5A, 0x0A, 2, 0xF7, 0xD4, 0x40, 0, 0, 0, 0, 0, 0}),
              (std::vector<std::string>{"descriptor_length = 10 [0xA]"}));
}

// The first case carries tag extension 4, plp_id and a 16-bit T2_system_id. Its length is exactly
// 4, so none of the optional part appears.
TEST(DissectNit, T2Delivery) {
    // Exactly the tag extension, plp_id and T2_system_id.
    EXPECT_EQ(TransportDescriptorLines({0x7F, 0x04, 0x04, 0x00, 0x00, 0x01}),
              (std::vector<std::string>{
                  "descriptor_length = 4 [0x4]",
                  FieldText("descriptor_tag_extension", 4, ExtensionDescriptorText(4)),
                  "plp_id = 0 [0x0]", "T2_system_id = 1 [0x1]"}));
    // No TFS, one cell with a ten-byte subcell loop: two subcells.
    const auto lines = TransportDescriptorLines(
        {0x7F, 0x17, 0x04, 0x01, 0x00, 0x02, 0x03, 0x56,  // 8 MHz, 1/8, 32k, other_freq
         0x00, 0x07, 0x02, 0xF7, 0xE3, 0x40, 0x0A, 0x00, 0x02,
         0xF7, 0xE3, 0x41, 0xFF, 0x00, 0x00, 0x00, 0x01});
    // Starting at index 4 skips descriptor_length, tag extension, plp_id and T2_system_id. 0x03
    // gives SISO/MISO 00, bandwidth 0000 and reserved 11. 0x56 = 0101 0110 gives guard 010, mode
    // 101, other_frequency 1 and tfs 0. A subcell loop of 10 bytes holds two five-byte subcells.
    // Frequencies count in 10 Hz units, so 0x02F7E341 is 498000010 Hz and 0x00000001 is 10 Hz.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{
                  "SISO/MISO = 0 [0x0] SISO", "bandwidth = 0 [0x0] 8 MHz",
                  "reserved_future_use = 3 [0x3]", "guard_interval = 2 [0x2] 1/8",
                  "transmission_mode = 5 [0x5] 32k mode", "other_frequency_flag = 1 [0x1]",
                  "tfs_flag = 0 [0x0] No TFS arrangement in place", "cell_id = 7 [0x7]",
                  "  centre_frequency = 498000000 Hz", "  subcell_info_loop_length = 10 [0xA]",
                  "  subcell_info_loop", "    cell_id_extension = 0 [0x0]",
                  "    transposer_frequency = 498000010 Hz", "    cell_id_extension = 255 [0xFF]",
                  "    transposer_frequency = 10 Hz"}));
    // TFS: a frequency loop per cell.
    const auto tfs =
        TransportDescriptorLines({0x7F, 0x12, 0x04, 0x01, 0x00, 0x02, 0x03, 0x57, 0x00, 0x07,
                                  0x08, 0,    0,    0,    1,    0,    0,    0,    2,    0x00});
    // 0x57 differs from 0x56 only in tfs_flag. The cell then holds an 8-byte frequency_loop of two
    // four-byte centre frequencies, 1 and 2, shown as 10 Hz and 20 Hz, followed by an empty
    // subcell loop. Index 10 skips the ten lines up to other_frequency_flag.
    EXPECT_EQ(
        std::vector<std::string>(tfs.begin() + 10, tfs.end()),
        (std::vector<std::string>{
            "tfs_flag = 1 [0x1] TFS arrangement in place", "cell_id = 7 [0x7]",
            "  frequency_loop_length = 8 [0x8]", "  frequency_loop", "    centre_frequency = 10 Hz",
            "    centre_frequency = 20 Hz", "  subcell_info_loop_length = 0 [0x0]"}));
}

TEST(DissectNit, RealT2NitFromCzechMultiplex) {
    ZENTRIO_NEEDS_CAPTURES();
    const auto ts = read_file(stream_path("mpegts-tests/NIT.bin"));
    // PID 0x10 is the DVB NIT PID, and this capture carries exactly one section there.
    const auto sections = SectionsOf(ts, 0x10);
    ASSERT_EQ(sections.size(), 1u);
    Fixture f;
    DissectNitBat(f.ctx, f.node, sections[0], false);
    EXPECT_TRUE(HasLine(f.node, "network_name = CT, MUX 21"));
    EXPECT_TRUE(HasLine(f.node, "T2_system_id = 1 [0x1]"));
    EXPECT_TRUE(HasLine(f.node, "transmission_mode = 5 [0x5] 32k mode"));
    // Dissecting a NIT's network name descriptor also stores the name in the context.
    EXPECT_EQ(f.ctx.network_name, "CT, MUX 21");
}

TEST(DissectNit, ServiceListLcnAndFrequencyList) {
    // A service list entry is three bytes, service_id then service_type, so length 6 holds two
    // services. A length of 4 is no whole number of entries and yields the length line alone.
    const auto sl = TransportDescriptorLines({0x41, 0x06, 0x00, 0x01, 0x01, 0x00, 0x02, 0x19});
    EXPECT_EQ(
        sl, (std::vector<std::string>{
                "descriptor_length = 6 [0x6]", "service_loop", "  service_id = 1 [0x1]",
                "    " + FieldText("service_type", 1, ServiceTypeText(1)), "  service_id = 2 [0x2]",
                "    " + FieldText("service_type", 25, ServiceTypeText(25))}));
    EXPECT_EQ(TransportDescriptorLines({0x41, 0x04, 0, 1, 1, 0}),
              (std::vector<std::string>{"descriptor_length = 4 [0x4]"}));
    // Logical channel entries are four bytes: service_id 5, then 0xFC1A splits into visible flag
    // 1, five reserved ones (31) and a 10-bit channel number 0x01A = 26. Three bytes make no full
    // entry.
    EXPECT_EQ(TransportDescriptorLines({0x83, 0x04, 0x00, 0x05, 0xFC, 0x1A}),
              (std::vector<std::string>{
                  "descriptor_length = 4 [0x4]", "service_loop", "  service_id = 5 [0x5]",
                  "    visible_service_flag = 1 [0x1] yes", "    reserved = 31 [0x1F]",
                  "    logical_channel_number = 26 [0x1A]"}));
    EXPECT_EQ(TransportDescriptorLines({0x83, 0x03, 0, 5, 0xFC}),
              (std::vector<std::string>{"descriptor_length = 3 [0x3]"}));
    // 0xFF gives reserved 63 and coding_type 3. The single four-byte frequency 0x02F7D440 is shown
    // raw as 49796160, without scaling. With length 4 only three bytes follow the coding byte,
    // which is no full entry.
    EXPECT_EQ(TransportDescriptorLines({0x62, 0x05, 0xFF, 0x02, 0xF7, 0xD4, 0x40}),
              (std::vector<std::string>{"descriptor_length = 5 [0x5]", "reserved = 63 [0x3F]",
                                        "coding_type = 3 [0x3] terrestrial", "service_loop",
                                        "  centre_frequency = 49796160 [0x2F7D440]"}));
    EXPECT_EQ(TransportDescriptorLines({0x62, 0x04, 0xFF, 0x02, 0xF7, 0xD4}),
              (std::vector<std::string>{"descriptor_length = 4 [0x4]"}));
    // A private data specifier is one four-byte value, here 0x00000028 = 40.
    EXPECT_EQ(TransportDescriptorLines({0x5F, 0x04, 0x00, 0x00, 0x00, 0x28}),
              (std::vector<std::string>{"descriptor_length = 4 [0x4]",
                                        "private_data_specifier = 40 [0x28]"}));
    EXPECT_EQ(TransportDescriptorLines({0x4A, 0x01, 0x00}),  // not dissected here
              (std::vector<std::string>{"descriptor_length = 1 [0x1]"}));
}

// Linkage descriptors go in the NIT first loop. Every case shares transport_stream_id 1,
// original_network_id 2 and service_id 3, and byte 8 picks the linkage_type whose extra fields
// follow.
TEST(DissectNit, LinkageTypes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> descriptor;
        std::vector<std::string> after_type;  // lines below the linkage_type node
        std::vector<std::string> private_lines;
    };
    // Hand-over byte 0x1E is type 1, reserved 7, origin 0 and adds network_id. 0x0F is type 0 with
    // origin 1 and adds initial_service_id. 0x4E is type 4 with origin 0 and shows neither field,
    // nor any private bytes. In 0x57 and 0x5C the bits read target_listed, event_simulcast, two
    // for link_type, two for target_id_type and two flags. target_id_type 3 brings
    // user_defined_id, and link_type 1 reads HD under 0x0E but plano-stereoscopic under 0x0F.
    const std::vector<Case> cases = {
        {"information service with private data",
         {0x4A, 0x09, 0, 1, 0, 2, 0, 3, 0x01, 0xAA, 0xBB},
         {},
         {"private_data_bytes (2)", "  private_data = 170 [0xAA]", "  private_data = 187 [0xBB]"}},
        {"mobile hand-over, identical service",
         {0x4A, 0x0A, 0, 1, 0, 2, 0, 3, 0x08, 0x1E, 0x12, 0x34},
         {"hand-over_type = 1 [0x1] DVB hand-over to an identical service in a neighbouring "
          "country",
          "reserved_future_use = 7 [0x7]", "origin_type = 0 [0x0] NIT",
          "network_id = 4660 [0x1234]"},
         {}},
        {"mobile hand-over, type 0",
         {0x4A, 0x0A, 0, 1, 0, 2, 0, 3, 0x08, 0x0F, 0x00, 0x09},
         {"hand-over_type = 0 [0x0] reserved for future use", "reserved_future_use = 7 [0x7]",
          "origin_type = 1 [0x1] SDT", "initial_service_id = 9 [0x9]"},
         {}},
        {"mobile hand-over, type 4",
         {0x4A, 0x0A, 0, 1, 0, 2, 0, 3, 0x08, 0x4E, 0x00, 0x09},
         {"hand-over_type = 4 [0x4] reserved for future use", "reserved_future_use = 7 [0x7]",
          "origin_type = 0 [0x0] NIT"},
         {}},
        {"event linkage",
         {0x4A, 0x0A, 0, 1, 0, 2, 0, 3, 0x0D, 0x01, 0x02, 0xBF},
         {"target_event_id = 258 [0x102]", "target_listed = 1 [0x1]", "event_simulcast = 0 [0x0]",
          "reserved = 63 [0x3F]"},
         {}},
        {"extended event linkage",
         {0x4A, 0x11, 0, 1, 0, 2, 0, 3, 0x0E, 0x09, 0x00, 0x05, 0x57, 0x00, 0x11, 0x00, 0x22, 0x00,
          0x33},
         {"loop_length = 9 [0x9]", "target_event_id = 5 [0x5]", "  target_listed = 0 [0x0]",
          "  event_simulcast = 1 [0x1]", "  link_type = 1 [0x1] HD",
          "  target_id_type = 1 [0x1] use target_transport_stream_id",
          "  original_network_id_flag = 1 [0x1]", "  service_id_flag = 1 [0x1]",
          "target_transport_stream_id = 17 [0x11]", "target_original_network_id = 34 [0x22]",
          "target_service_id = 51 [0x33]"},
         {}},
        {"extended event linkage, user defined id, type 0x0F",
         {0x4A, 0x0D, 0, 1, 0, 2, 0, 3, 0x0F, 0x05, 0x00, 0x05, 0x5C, 0xBE, 0xEF},
         {"loop_length = 5 [0x5]", "target_event_id = 5 [0x5]", "  target_listed = 0 [0x0]",
          "  event_simulcast = 1 [0x1]",
          "  link_type = 1 [0x1] service frame compatible plano-stereoscopic",
          "  target_id_type = 3 [0x3] use user_defined_id", "  original_network_id_flag = 0 [0x0]",
          "  service_id_flag = 0 [0x0]", "user_defined_id = 48879 [0xBEEF]"},
         {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        const auto lines = FirstLoopLines(c.descriptor, f);
        ASSERT_GE(lines.size(), 5u) << c.what;
        EXPECT_EQ(lines[1], "transport_stream_id = 1 [0x1]") << c.what;
        EXPECT_EQ(lines[3], "service_id = 3 [0x3]") << c.what;
        EXPECT_EQ(lines[4],
                  FieldText("linkage_type", c.descriptor[8], LinkageTypeText(c.descriptor[8])))
            << c.what;
        std::vector<std::string> after, priv;
        bool in_private = false;
        // Lines from index 5 sit under the linkage_type node and lose their two-space indent. Once
        // a private_data_bytes line appears, it and every later line go to priv unchanged.
        for (size_t i = 5; i < lines.size(); ++i) {
            in_private = in_private || lines[i].rfind("private_data_bytes", 0) == 0;
            if (in_private)
                priv.push_back(lines[i]);
            else
                after.push_back(lines[i].substr(2));
        }
        EXPECT_EQ(after, c.after_type) << c.what;
        EXPECT_EQ(priv, c.private_lines) << c.what;
    }
    Fixture f;
    // Six bytes hold only the three ids and no linkage_type byte, so only descriptor_length is
    // shown.
    EXPECT_EQ(FirstLoopLines({0x4A, 0x06, 0, 1, 0, 2, 0, 3}, f),
              (std::vector<std::string>{"descriptor_length = 6 [0x6]"}));
}

TEST(DissectNit, FirstLoopDescriptors) {
    {
        Fixture f;
        // A multilingual network name: language code ces, then a length-prefixed name of six
        // bytes.
        EXPECT_EQ(
            FirstLoopLines({0x5B, 0x0A, 'c', 'e', 's', 0x06, 'S', 'i', 't', ' ', 'A', ' '}, f),
            (std::vector<std::string>{"descriptor_length = 10 [0xA]", "ISO_639_language_code = ces",
                                      "network_name = Sit A "}));
        // For a NIT the name also becomes the context's network_name, with its trailing space
        // kept.
        EXPECT_EQ(f.ctx.network_name, "Sit A ");
    }
    {
        Fixture f;  // a code beginning with 0 is not shown; a BAT never renames
        EXPECT_EQ(FirstLoopLines({0x5B, 0x06, 0, 'e', 's', 0x02, 'N', 'N'}, f, true),
                  (std::vector<std::string>{"descriptor_length = 6 [0x6]", "network_name = NN"}));
        EXPECT_EQ(f.ctx.network_name, "");
    }
    {
        Fixture f;
        EXPECT_EQ(FirstLoopLines({0x47, 0x03, 'B', 'o', 'u'}, f, true),
                  (std::vector<std::string>{"descriptor_length = 3 [0x3]", "name = Bou"}));
        // The bouquet_id line shows the 0x3039 that Nit writes where a NIT has network_id. The
        // loop length 5 is the descriptor's two header bytes plus three name bytes.
        EXPECT_TRUE(HasLine(f.node, "bouquet_id = 12345 [0x3039]"));
        EXPECT_TRUE(HasLine(f.node, "bouquet_descriptors_length = 5 [0x5]"));
    }
    {
        Fixture f;
        // 0x80 is country_availability_flag 1 followed by seven zero reserved bits, and each
        // following three bytes make one country code.
        EXPECT_EQ(FirstLoopLines({0x49, 0x07, 0x80, 'f', 'r', 'a', 'd', 'e', 'u'}, f),
                  (std::vector<std::string>{"descriptor_length = 7 [0x7]",
                                            "country_availability_flag = 1 [0x1]",
                                            "reserved_future_use = 0 [0x0]", "country_code_loop",
                                            "  country_code = fra", "  country_code = deu"}));
    }
    {
        Fixture f;
        // The payload of tag extension 9 is shown as raw bytes.
        EXPECT_EQ(FirstLoopLines({0x7F, 0x03, 0x09, 0x01, 0x02}, f),
                  (std::vector<std::string>{
                      "descriptor_length = 3 [0x3]",
                      FieldText("descriptor_tag_extension", 9, ExtensionDescriptorText(9)),
                      "descriptor_tag_extension_data = [0x01] [0x02] "}));
    }
    {
        Fixture f;
        // cell_id 1 comes first, then 16-bit latitude and longitude. The bytes 00 10 02 pack two
        // 12-bit extents, 1 and 2. A subcell loop length of 8 holds one subcell: extension 9,
        // latitude, longitude, and 00 30 04 giving extents 3 and 4. In all, 10 + 8 = 18 bytes.
        EXPECT_EQ(
            FirstLoopLines({0x6C, 0x12, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78, 0x00, 0x10,
                            0x02, 0x08, 0x09, 0x11, 0x11, 0x22, 0x22, 0x00, 0x30, 0x04},
                           f),
            (std::vector<std::string>{
                "descriptor_length = 18 [0x12]", "cell_id = 1 [0x1]",
                "  cell_latitude = 4660 [0x1234]", "  cell_longitude = 22136 [0x5678]",
                "  cell_extent_of_latitude = 1 [0x1]", "  cell_extent_of_longitude = 2 [0x2]",
                "  cell_id_extension = 9 [0x9]", "    subcell_latitude = 4369 [0x1111]",
                "    subcell_longitude = 8738 [0x2222]", "    subcell_extent_of_latitude = 3 [0x3]",
                "    subcell_extent_of_longitude = 4 [0x4]"}));
    }
    {
        Fixture f;
        // In the network loop the 0x42 payload is shown as raw bytes.
        EXPECT_EQ(FirstLoopLines({0x42, 0x02, 0xFF, 0xFF}, f),
                  (std::vector<std::string>{"descriptor_length = 2 [0x2]",
                                            "descriptor_data = [0xFF] [0xFF] "}));
    }
}

TEST(DissectSdt, ServicesAndTheirDescriptors) {
    std::vector<uint8_t> body;
    // The SDT header holds transport_stream_id 1, then 0xC3 for version 1 and current_next 1, then
    // section 0 of 0, original_network_id 0x220F and a reserved byte. In service 1, 0xFD gives
    // reserved 63, schedule 0 and present_following 1. 0x80 gives running 4, free_CA 0 and loop
    // length 0.
    Put(body, {0x00, 0x01, 0xC3, 0x00, 0x00, 0x22, 0x0F, 0xFF});
    // Service 1: no descriptors. Service 2: service, component, CA identifier, other.
    Put(body, {0x00, 0x01, 0xFD, 0x80, 0x00});
    // A service descriptor (type 25, provider Pr, name ABC) comes first. Then a component
    // descriptor with language fra and text HD!, a CA identifier with two system ids, and a
    // one-byte 0x5D descriptor shown raw, 30 bytes in all.
    const std::vector<uint8_t> d = {0x48, 0x08, 0x19, 0x02, 'P',  'r',  0x03, 'A',  'B',  'C',
                                    0x50, 0x09, 0xF1, 0x03, 0x10, 'f',  'r',  'a',  'H',  'D',
                                    '!',  0x53, 0x04, 0x01, 0x00, 0x05, 0x00, 0x5D, 0x01, 0x00};
    // 0x90 sets running 4 and free_CA 1, and its low nibble carries the high bits of the 30-byte
    // loop length.
    Put(body, {0x00, 0x02, 0xFE, 0x90 | int(d.size() >> 8), int(d.size() & 0xFF)});
    body.insert(body.end(), d.begin(), d.end());
    Fixture f;
    DissectSdt(f.ctx, f.node, Section(0x42, body, 0xF0));
    const TreeNode* services = Find(f.node, "service_information");
    ASSERT_NE(services, nullptr);
    // Each service child's lines start with reserved_future_use, not service_id.
    ASSERT_EQ(services->child_count(), 2u);
    EXPECT_EQ(Lines(services->child(0)),
              (std::vector<std::string>{
                  "reserved_future_use = 63 [0x3F]", "EIT_schedule_flag = 0 [0x0] not present",
                  "EIT_present_following_flag = 1 [0x1] present",
                  "running_status = 4 [0x4] running", "free_CA_mode = 0 [0x0] not scrambled",
                  "descriptors_loop_length = 0 [0x0]", "descriptors_loop"}));
    const auto lines = Lines(services->child(1));
    EXPECT_EQ(lines[4], "free_CA_mode = 1 [0x1] scrambled");
    // Seven fixed lines precede the descriptors, which sit one indent deeper under
    // descriptors_loop.
    const std::vector<std::string> descriptors(lines.begin() + 7, lines.end());
    EXPECT_EQ(descriptors,
              (std::vector<std::string>{"  " + Tag(0x48),
                                        "    descriptor_length = 8 [0x8]",
                                        "    " + FieldText("service_type", 25, ServiceTypeText(25)),
                                        "    service_provider_name_length = 2 [0x2]",
                                        "    service_provider_name = Pr",
                                        "    service_name_length = 3 [0x3]",
                                        "    service_name = ABC",
                                        "  " + Tag(0x50),
                                        "    descriptor_length = 9 [0x9]",
                                        "    stream_content_ext = 15 [0xF]",
                                        "    stream_content = 1 [0x1]",
                                        "    component_type = 3 [0x3]",
                                        "    component_tag = 16 [0x10]",
                                        "    ISO_639_language_code = fra",
                                        "    text_char = HD!",
                                        "  " + Tag(0x53),
                                        "    descriptor_length = 4 [0x4]",
                                        "    CA_system_loops",
                                        "      CA_system_id = 256 [0x100]",
                                        "      CA_system_id = 1280 [0x500]",
                                        "  " + Tag(0x5D),
                                        "    descriptor_length = 1 [0x1]",
                                        "    descriptor_data = [0x00] "}));
    // After the component descriptor, ctx.text reports fra as its last language code.
    EXPECT_EQ(f.ctx.text->last_language_code(), "fra");
}

TEST(DissectSdt, BrokenServiceDescriptorShowsTagAndLengthOnly) {
    std::vector<uint8_t> body;
    Put(body, {0x00, 0x01, 0xC3, 0x00, 0x00, 0x22, 0x0F, 0xFF});
    // The service descriptor claims 4 bytes. After service_type 1, provider name length 5 runs
    // past the two bytes left, so only tag and length appear.
    Put(body, {0x00, 0x01, 0xFD, 0x80, 0x06, 0x48, 0x04, 0x01, 0x05, 'P', 'r'});
    Fixture f;
    DissectSdt(f.ctx, f.node, Section(0x42, body, 0xF0));
    const TreeNode* loop = Find(f.node, "descriptors_loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Lines(loop), (std::vector<std::string>{Tag(0x48), "  descriptor_length = 4 [0x4]"}));
}

TEST(DissectSdt, RealSdtWithScrambledServices) {
    ZENTRIO_NEEDS_CAPTURES();
    // PID 0x11 is the DVB SDT PID.
    const auto sections = SectionsOf(read_file(stream_path("mpegts-tests/SDT.CA2.bin")), 0x11);
    ASSERT_FALSE(sections.empty());
    size_t scrambled = 0;
    for (const auto& s : sections) {
        Fixture f;
        DissectSdt(f.ctx, f.node, s);
        size_t names = 0;
        for (const auto& l : Lines(f.node)) {
            // The scrambled count is summed over all sections and only the total must be above
            // zero. Each section must still carry at least one service name.
            if (l.find("free_CA_mode = 1 [0x1] scrambled") != std::string::npos) ++scrambled;
            if (l.find(" service_name = ") != std::string::npos) ++names;
        }
        EXPECT_GT(names, 0u);
        EXPECT_NE(Find(f.node, "service_information"), nullptr);
        EXPECT_EQ(Lines(f.node).back().rfind("CRC_32 = ", 0), 0u);
    }
    EXPECT_GT(scrambled, 0u);
}
