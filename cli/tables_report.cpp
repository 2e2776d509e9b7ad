/*
 * Builds the report's services list and tables object from the decoded tables context and the
 * analysis state. services_json takes entries from program_list under a shared store lock, then
 * adds PAT programs missing from it with placeholder fields. tables_json turns the latest record
 * of each table into a small summary or null, preferring the actual NIT and SDT kept by
 * TableWatch. Helpers turn the broadcast UTC_time and BCD offset fields into text.
 */
#include "cli/tables_report.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "analysis/tables/descriptors.h"
#include "core/utf.h"

namespace zentrio::cli {

using json = nlohmann::ordered_json;

namespace {

// Decodes one packed BCD byte: 0x52 gives 5 * 10 + 2 = 52.
int bcd(uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0F);
}

// The first descriptor of a tag as text (network_name, bouquet_name).
std::string name_of(const DescriptorList& list, uint8_t tag, TablesContext& ctx) {
    // Only the first descriptor with the tag is used; the result is an empty string when none has
    // it.
    for (const auto& d : list)
        if (d.tag == tag) return ctx.decode_text(d.payload.data(), d.payload.size());
    return {};
}

json section_fields(uint8_t version, uint8_t section_number, uint8_t last_section_number) {
    // The stored version byte carries the version above bit 0 and the current flag in bit 0, so
    // 0x0B gives version 5, current true.
    return {{"version", version >> 1},
            {"current", (version & 1) != 0},
            {"section_number", section_number},
            {"last_section_number", last_section_number}};
}

template <class T>
json or_null(const std::shared_ptr<const T>& p, json (*fn)(const T&)) {
    // A null record becomes JSON null, so the table's key is still written.
    return p ? fn(*p) : json(nullptr);
}

}  // namespace

std::string utc_time_text(uint64_t utc) {
    // The top 16 of the 40 bits are the Modified Julian Date, and the low 24 bits are three BCD
    // bytes of hours, minutes and seconds. A zero date means unset.
    const uint32_t mjd = uint32_t(utc >> 24) & 0xFFFF;
    if (mjd == 0) return {};
    // Modified Julian Date to calendar date (integer form of the broadcast standard's formula).
    const long j = long(mjd) + 2400001 + 68569;
    const long c = 4 * j / 146097;
    const long j2 = j - (146097 * c + 3) / 4;
    const long y = 4000 * (j2 + 1) / 1461001;
    const long j3 = j2 - 1461 * y / 4 + 31;
    const long m = 80 * j3 / 2447;
    const long day = j3 - 2447 * m / 80;
    const long month = m + 2 - 12 * (m / 11);
    const long year = 100 * (c - 49) + y + m / 11;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld %02d:%02d:%02d", year, month, day,
                  bcd(uint8_t(utc >> 16)), bcd(uint8_t(utc >> 8)), bcd(uint8_t(utc)));
    return buf;
}

std::string offset_text(uint16_t v, bool negative) {
    char buf[16];
    // The high byte holds BCD hours and the low byte BCD minutes, so 0x0130 with negative false
    // gives "+01:30".
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", negative ? '-' : '+', bcd(uint8_t(v >> 8)),
                  bcd(uint8_t(v)));
    return buf;
}

json services_json(AnalysisState& s, TablesContext& ctx) {
    json out = json::array();
    // The shared lock covers every read of program_list, including the find() done for PAT
    // programs below.
    std::shared_lock lock(s.store_lock);
    auto entry = [](uint16_t id, uint16_t pmt_pid) {
        return json{{"id", id},
                    {"name", ""},
                    {"provider", ""},
                    {"type", 0},
                    {"pmt_pid", pmt_pid},
                    {"pcr_pid", 0},
                    {"scrambled", false},
                    {"running_status", 0},
                    {"eit_schedule", false},
                    {"eit_pf", false},
                    {"streams", json::array()}};
    };
    for (const auto& p : s.program_list) {
        json streams = json::array();
        if (p->streams) {
            for (const auto& e : p->streams->streams)
                streams.push_back({{"pid", e.elementary_pid}, {"stream_type", e.stream_type}});
        }
        // In ca_byte, bit 0 is the scrambled flag and the bits above it are the running status. In
        // eit_flags, bit 1 is schedule and bit 0 is present/following.
        out.push_back({{"id", p->program_number},
                       {"name", p->service_name},
                       {"provider", p->provider_name},
                       {"type", p->service_type},
                       {"pmt_pid", p->pmt_pid},
                       {"pcr_pid", p->pcr_pid},
                       {"scrambled", (p->ca_byte & 1) != 0},
                       {"running_status", p->ca_byte >> 1},
                       {"eit_schedule", (p->eit_flags & 2) != 0},
                       {"eit_pf", (p->eit_flags & 1) != 0},
                       {"streams", std::move(streams)}});
    }
    // PAT programs with no program_list entry get placeholder fields, with only the id and PMT PID
    // filled.
    if (auto pat = ctx.pat.load()) {
        for (const auto& p : pat->programs)
            if (!s.program_list.find(p.program_number))
                out.push_back(entry(p.program_number, p.pid));
    }
    return out;
}

json tables_json(TablesContext& ctx, const TableWatch& watch) {
    json t;
    t["pat"] = or_null<pat_table>(ctx.pat.load(), [](const pat_table& p) {
        json j{{"transport_stream_id", p.transport_stream_id}};
        j.update(section_fields(p.version, p.section_number, p.last_section_number));
        j["network_pid"] = p.network_pid;
        // Only a count is written, not the program list itself.
        j["programs"] = p.programs.size();
        return j;
    });
    t["cat"] = or_null<cat_table>(ctx.cat.load(), [](const cat_table& c) {
        return json{{"version", c.version >> 1}, {"descriptors", c.descriptors.size()}};
    });
    json pmts = json::array();
    if (auto programs = ctx.programs.load()) {
        for (const auto& p : programs->programs) {
            // Programs whose PMT is not decoded yet are left out of the pmt array.
            if (!p.pmt) continue;
            json j{{"program_number", p.pmt->program_number}, {"pid", p.pmt->pmt_pid}};
            j.update(
                section_fields(p.pmt->version, p.pmt->section_number, p.pmt->last_section_number));
            j["pcr_pid"] = p.pmt->pcr_pid;
            j["streams"] = p.pmt->streams.size();
            pmts.push_back(std::move(j));
        }
    }
    t["pmt"] = std::move(pmts);

    // Shared by NIT and BAT. The tag also picks the key: 0x40 writes network_name and any other
    // tag writes bouquet_name.
    auto network = [&ctx](const nit_table& n, const char* id_name, uint8_t name_tag) {
        json j{{"table_id", n.table_id}, {id_name, n.network_id}};
        j.update(section_fields(n.version, n.section_number, n.last_section_number));
        j[name_tag == 0x40 ? "network_name" : "bouquet_name"] =
            name_of(n.descriptors, name_tag, ctx);
        j["transport_streams"] = n.transport_streams.size();
        return j;
    };
    // The last NIT with table id 0x40 seen by TableWatch wins over the context's latest NIT, which
    // may carry another table id.
    const auto nit = watch.nit_actual() ? watch.nit_actual() : ctx.nit.load();
    t["nit"] = nit ? network(*nit, "network_id", 0x40) : json(nullptr);
    const auto bat = ctx.bat.load();
    t["bat"] = bat ? network(*bat, "bouquet_id", 0x47) : json(nullptr);

    const auto sdt = watch.sdt_actual() ? watch.sdt_actual() : ctx.sdt.load();
    t["sdt"] = or_null<sdt_table>(sdt, [](const sdt_table& x) {
        json j{{"table_id", x.table_id},
               {"transport_stream_id", x.transport_stream_id},
               {"original_network_id", x.original_network_id}};
        j.update(section_fields(x.version, x.section_number, x.last_section_number));
        j["services"] = x.services.size();
        return j;
    });
    t["eit"] = or_null<eit_table>(ctx.eit.load(), [](const eit_table& e) {
        json j{{"table_id", e.table_id}, {"service_id", e.service_id}};
        j.update(section_fields(e.version, e.section_number, e.last_section_number));
        j["events"] = e.events.size();
        return j;
    });
    const auto time = ctx.tdt.load();
    // A zero TDT time writes null rather than an empty date.
    t["tdt"] = time && time->tdt_utc_time ? json{{"utc_time", utc_time_text(time->tdt_utc_time)}}
                                          : json(nullptr);
    if (time && time->tot_utc_time) {
        // Bit 0 of the country region byte is the offset polarity and applies to both offsets. The
        // region id is the bits from 2 up.
        const bool negative = (time->country_region_byte & 1) != 0;
        t["tot"] = {{"utc_time", utc_time_text(time->tot_utc_time)},
                    {"country_code", latin1_to_utf8(std::string_view(time->country_code.data(),
                                                                     time->country_code.size()))},
                    {"country_region_id", time->country_region_byte >> 2},
                    {"local_time_offset", offset_text(time->local_time_offset, negative)},
                    {"time_of_change", utc_time_text(time->time_of_change)},
                    {"next_time_offset", offset_text(time->next_time_offset, negative)}};
    } else {
        t["tot"] = nullptr;
    }
    t["mip"] = or_null<mip_table>(ctx.mip.load(), [](const mip_table& m) {
        return json{{"synchronization_time_stamp", m.synchronization_time_stamp},
                    {"maximum_delay", m.maximum_delay},
                    {"crc_ok", m.crc_ok}};
    });
    t["rst"] = or_null<rst_table>(ctx.rst.load(), [](const rst_table& r) {
        return json{{"length", r.section.size()}};
    });
    t["stuffing"] = or_null<st_table>(ctx.st.load(), [](const st_table& st) {
        return json{{"pid", st.pid}, {"length", st.section.size()}};
    });
    json privates = json::array();
    if (auto set = ctx.privates.load()) {
        for (const auto& p : set->tables) {
            json j{{"pid", p->pid}, {"table_id", p->table_id}};
            j.update(section_fields(p->version, p->section_number, p->last_section_number));
            privates.push_back(std::move(j));
        }
    }
    t["private"] = std::move(privates);
    // These counts are accumulated by TableWatch across the run, not taken from the latest record
    // alone.
    t["sections_seen"] = watch.sections();
    return t;
}

}  // namespace zentrio::cli
