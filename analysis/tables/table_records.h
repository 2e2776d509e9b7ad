#pragma once
// The decoded tables. Each accepted section becomes one immutable record
// (raw bytes table_id .. CRC_32 plus the parsed fields) that the decoder
// publishes whole; readers on other threads keep it alive by holding its
// shared_ptr, so a record never changes or dies under a view.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zentrio {

// One descriptor in stream order: tag, length and a copy of its payload.
struct descriptor_node {
    uint8_t tag = 0;
    uint8_t length = 0;
    std::vector<uint8_t> payload;  // `length` bytes (fewer only if the section was cut short)
};
using DescriptorList = std::vector<descriptor_node>;

// Where a section began in the stream: the packet that holds its table_id.
struct StreamPosition {
    // The packet's index among the packets the decoder took since the run
    // started (the first is 0); -1 when not known.
    int64_t packet = -1;
    // The packet's first byte in the input file; -1 when the input is not a file.
    int64_t file_offset = -1;
};

// Fields every section record shares.
struct SectionRecord {
    std::vector<uint8_t> section;  // the whole section, table_id .. CRC_32
    uint8_t complete = 1;          // published records are always complete
    // A length inside the section ran past it (or past its loop), or bytes
    // were left over that make no whole entry: what they held is missing.
    bool truncated = false;
    // Increases with every record the decoder publishes (all kinds share the
    // count): a view remembers the serial it showed instead of marking the record.
    uint64_t serial = 0;
    StreamPosition position;
};

struct es_entry {
    uint8_t stream_type = 0;
    uint16_t elementary_pid = 0;
    DescriptorList descriptors;
};

struct pmt_table : SectionRecord {
    uint16_t pmt_pid = 0;
    uint16_t program_number = 0;
    uint16_t pcr_pid = 0;
    uint8_t version = 0;  // version_number and current_next_indicator (byte 5 & 0x3F)
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    DescriptorList descriptors;
    std::vector<es_entry> streams;
};

struct service_entry {
    uint16_t service_id = 0;
    uint8_t eit_flags = 0;  // bit 1 EIT_schedule_flag, bit 0 EIT_present_following_flag
    uint8_t ca_byte = 0;    // running_status in bits 3..1, free_CA_mode in bit 0
    DescriptorList descriptors;
};

struct program_entry {
    uint16_t program_number = 0;
    uint16_t pid = 0;
};

struct pat_table : SectionRecord {
    uint16_t transport_stream_id = 0;
    int32_t network_pid = -1;  // PID of program_number 0; -1 when the PAT names none
    uint8_t version = 0;
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    uint16_t program_count = 0;  // entries in the loop, program 0 included
    std::vector<program_entry> programs;
};

struct cat_table : SectionRecord {
    uint8_t version = 0;
    DescriptorList descriptors;
};

struct ts_entry {
    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    uint16_t transport_descriptors_length = 0;
    DescriptorList descriptors;
};

// NIT (0x40 actual, 0x41 other) and BAT (0x4A, bouquet_id in network_id).
struct nit_table : SectionRecord {
    uint8_t table_id = 0;
    uint16_t network_id = 0;
    uint8_t version = 0;
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    DescriptorList descriptors;
    std::vector<ts_entry> transport_streams;
};
struct bat_table : nit_table {};

struct sdt_table : SectionRecord {
    uint8_t table_id = 0;
    uint16_t transport_stream_id = 0;
    uint8_t version = 0;
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    uint16_t original_network_id = 0;
    std::vector<service_entry> services;
};

struct event_entry {
    uint16_t event_id = 0;
    uint8_t start_mjd_high = 0;  // MJD high byte
    uint32_t start_time = 0;     // MJD low byte, then hours, minutes, seconds in BCD
    uint32_t duration = 0;       // 24-bit BCD hhmmss
    uint8_t running_ca = 0;      // running_status in bits 3..1, free_CA_mode in bit 0
    DescriptorList descriptors;

    uint16_t start_mjd() const { return uint16_t((start_mjd_high << 8) | (start_time >> 24)); }
    uint32_t start_bcd() const { return start_time & 0xFFFFFF; }
};

struct eit_table : SectionRecord {
    uint8_t table_id = 0;
    uint16_t service_id = 0;
    uint8_t version = 0;
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    uint8_t segment_last_section_number = 0;
    uint8_t last_table_id = 0;
    std::vector<event_entry> events;
};

enum : uint8_t { kTdtSeen = 0x01, kTotSeen = 0x10 };

// TDT and TOT. The times are the 40-bit UTC_time fields (16-bit MJD, then
// hh mm ss in BCD); offsets are the 16-bit BCD hhmm fields.
struct tdt_table : SectionRecord {
    std::vector<uint8_t> payload;  // the packet payload from the first section on
    uint8_t presence = 0;          // sections of the last packet: kTdtSeen, kTotSeen
    uint64_t tdt_utc_time = 0;
    uint64_t tot_utc_time = 0;
    std::array<char, 3> country_code{};
    uint8_t country_region_byte = 0;  // country_region_id (6 bits), reserved, polarity
    uint16_t local_time_offset = 0;
    uint64_t time_of_change = 0;
    uint16_t next_time_offset = 0;
};

// The mega-frame initialisation packet of an SFN.
struct mip_table : SectionRecord {
    std::vector<uint8_t> bytes;  // the packet from its header, section_length + 6 bytes
    uint8_t synchronization_id = 0;
    uint16_t pointer = 0;
    uint16_t periodic_flag_word = 0;
    uint32_t synchronization_time_stamp = 0;  // 100 ns units
    uint32_t maximum_delay = 0;               // 100 ns units
    uint32_t tps_mip = 0;
    uint8_t individual_addressing_length = 0;
    bool crc_ok = false;
    uint8_t present = 1;
};

// Stuffing (0x72) and RST (0x71): the section bytes only.
struct st_table : SectionRecord {
    uint16_t pid = 0;
};
struct rst_table : SectionRecord {};

// A section of table_id 0x74 (an application information table) on a PID of
// private_pid_list.
struct private_table : SectionRecord {
    uint16_t pid = 0;
    uint8_t table_id = 0;
    uint8_t version = 0;
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    uint16_t first_loop_length = 0;   // common_descriptors_length
    uint16_t second_loop_length = 0;  // application_loop_length
};

// One program of the current PAT with the records that hang off it.
struct ProgramTables {
    program_entry entry;
    std::shared_ptr<const pmt_table> pmt;          // its current PMT, once one was accepted
    std::shared_ptr<const service_entry> service;  // its copied SDT service
};

// The programs of the current PAT (in PAT order, program 0 left out),
// republished whole when a PMT or a service link changes.
struct ProgramSet {
    std::vector<ProgramTables> programs;
    uint64_t serial = 0;

    const ProgramTables* find_number(uint16_t program_number) const {
        for (const auto& p : programs)
            if (p.entry.program_number == program_number) return &p;
        return nullptr;
    }
};

}  // namespace zentrio
