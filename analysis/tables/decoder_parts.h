#pragma once
// Internal pieces of the table decoder shared by its source files.
#include <cstdint>
#include <vector>

#include "analysis/tables/tables_context.h"

namespace zentrio::tables_detail {

// Where the section bytes of one packet lie.
struct Payload {
    const uint8_t* packet = nullptr;  // the 188-byte packet
    uint16_t pid = 0;
    bool pusi = false;
    int pointer_at = -1;  // offset of the pointer_field; -1 when none was read
    int start = 188;      // first byte of section data (the pointer target on a section start)

    int remaining() const { return 188 - start; }
    const uint8_t* data() const { return packet + start; }
    // The bytes between the pointer_field and its target: the end of the
    // section that was in progress when this one started.
    const uint8_t* tail() const { return packet + pointer_at + 1; }
    int tail_length() const { return pointer_at < 0 ? 0 : start - pointer_at - 1; }
};

enum class ParseResult { Accepted, Incomplete, Rejected };
using ParseFn = ParseResult (*)(TablesContext&, const std::vector<uint8_t>& section, int key);

enum Identity : uint8_t {
    kIdNone = 0,
    kIdTableId = 0x01,
    kIdExtension = 0x02,  // bytes 3..4 (transport_stream_id, program_number, bouquet_id)
    kIdVersion = 0x04,    // byte 5 & 0x3F
    kIdSection = 0x08,    // section_number
};

enum class SectionKind : uint8_t { Pat, Cat, Pmt, Sdt, Bat, Private, Stuffing, Rst };

struct SectionRule {
    SectionKind kind;
    uint8_t table_id_a;
    uint8_t table_id_b;
    bool counts_wrong_id;
    Etr wrong_id;
    uint16_t min_length;   // of section_length
    uint8_t identity;      // fields compared against the complete record
    bool has_crc;
    bool replace_when_full;  // a continuation after completion replaces the record
    ParseFn parse;
};

const SectionRule& section_rule(SectionKind kind);

// Single-section assembler. key: program index (PMT) or PID (private, stuffing).
void assemble_single(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                     const Payload& pl, int key);
// The parts of it, for the PID 17 router: the end of the section in
// progress, then the start of the new one.
void finish_with_tail(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                      const Payload& pl, int key);
void start_section(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                   const Payload& pl, int key);
void continue_section(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                      const Payload& pl, int key);

// Carry-buffer assemblers.
void assemble_nit(TablesContext& ctx, const Payload& pl);
void assemble_eit(TablesContext& ctx, const Payload& pl);
void reset_eit_now(TablesContext& ctx);

// Packet-run parsers.
void parse_time_packet(TablesContext& ctx, const Payload& pl);
void parse_mip_packet(TablesContext& ctx, const Payload& pl);
void assemble_stuffing(TablesContext& ctx, const Payload& pl);

// Section parses (the CRC already passed).
ParseResult parse_pat(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_cat(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_pmt(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_private(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_stuffing(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_rst(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_sdt(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_bat(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_nit(TablesContext& ctx, const std::vector<uint8_t>& s, int key);
ParseResult parse_eit(TablesContext& ctx, const std::vector<uint8_t>& s, int key);

// pid_record changes made by the decoder (store_lock held exclusively by the caller).
void mark_pcr_pid(AnalysisState& s, uint16_t pid);
void mark_pmt_pid(AnalysisState& s, uint16_t pid);
void mark_stream_pid(AnalysisState& s, uint16_t pid, uint8_t stream_type, bool is_pcr);
void mark_ca_pid(AnalysisState& s, uint16_t pid, uint8_t kind);

}  // namespace zentrio::tables_detail
