/*
 * Turns a finished run into an ordered JSON report (build_report) and renders that JSON as plain
 * text (format_text_report). build_report reads the run's counters, its stream clock or a live
 * marker, and the receiver and RF facts when present. It also reads the per-PID records under a
 * shared lock, services, tables, TR 101 290 counters, rates, decoder counters and a log snapshot.
 * ordered_json keeps keys in insertion order, so the text report's tables and TR 101 290 sections
 * appear in the order build_report wrote them. format_text_report reads back the keys build_report
 * writes and expects that layout.
 */
#include "cli/report.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "analysis/etr/etr_counters.h"
#include "analysis/rates/pcr_measure.h"
#include "cli/analysis_run.h"
#include "cli/tables_report.h"
#include "core/utf.h"

namespace zentrio::cli {

using json = nlohmann::ordered_json;

namespace {

// An empty optional becomes JSON null, so the key is present either way.
json optional_number(const std::optional<double>& v) {
    return v ? json(*v) : json(nullptr);
}

// The "RF" tab's facts at the end of a live run.
json rf_report(const frontend::RfDisplay& d) {
    // Every group is a JSON object or null, never a missing key, so the layout stays the same from
    // run to run.
    const frontend::RfFacts& f = d.facts();
    json parameters = json::object();
    // Rows are keyed by their label, so a later row with the same label replaces an earlier one.
    for (const frontend::ParamRow& row : f.parameters) parameters[row.label] = row.value;
    json indicators = json::object();
    // Each of the kIndicators slots gets a key, null when that indicator has no value.
    for (size_t k = 0; k < frontend::kIndicators; ++k) {
        const auto& v = f.indicators[k];
        indicators[std::string(frontend::kIndicatorSpecs[k].name)] =
            v ? json{{"value", v->value}, {"text", v->text}} : json(nullptr);
    }
    json statistics = json::object();
    const frontend::RfStatistics& st = d.statistics();
    // A quantity with no readings yet is written as null instead of min, average and max.
    for (size_t k = 0; k < frontend::kRfQuantities; ++k) {
        const frontend::RfStatistic& q = st[frontend::RfQuantity(k)];
        statistics[std::string(frontend::kRfQuantityNames[k])] =
            q.available() ? json{{"min", q.min},
                                 {"average", q.average()},
                                 {"max", q.max},
                                 {"unit", std::string(frontend::kRfQuantityUnits[k])}}
                          : json(nullptr);
    }
    json r = {{"refreshes", st.rf_update_count()},
              {"parameters", parameters},
              {"wrong_packets", f.wrong_packets},
              {"indicators", indicators},
              {"statistics", statistics},
              {"mer_estimate_db", optional_number(d.computed_mer())}};
    // The T2 block is added only for T2 facts. Each PLP row becomes an object whose keys are the
    // kPlpColumns names, indexed by column position.
    if (f.t2) {
        json status = json::object(), fef = json::object(), plps = json::array();
        for (size_t k = 0; k < f.t2_status.size(); ++k)
            status[std::string(frontend::kT2StatusLabels[k])] = f.t2_status[k];
        for (size_t k = 0; k < f.t2_fef.size(); ++k)
            fef[std::string(frontend::kT2FefLabels[k])] = f.t2_fef[k];
        for (const auto& row : f.plp_rows) {
            json p = json::object();
            for (size_t c = 0; c < row.size(); ++c)
                p[std::string(frontend::kPlpColumns[c])] = row[c];
            plps.push_back(p);
        }
        r["t2"] = {{"status", status}, {"fef", fef}, {"plps", plps}};
    }
    return r;
}

}  // namespace

json build_report(AnalysisRun& run) {
    AnalysisState& s = run.state();
    json r;
    // A file name need not be UTF-8; the report is.
    r["source"] = valid_utf8(run.options().source);
    // Packets are derived from analysed bytes in 188-byte TS packets, and integer division drops a
    // partial packet: 1 000 000 bytes gives 5319.
    r["packets"] = s.values.analysed_bytes.load() / 188;
    r["bytes"] = run.bytes_read();
    r["skipped_bytes"] = run.bytes_skipped();
    r["trailing_bytes"] = run.trailing_bytes();
    r["sync_losses"] = run.sync_losses();
    r["sync_loss_bytes"] = run.sync_loss_bytes();
    // Without a stream clock the run is treated as live. format_text_report checks for the "live"
    // key to leave out the skipped-bytes line.
    if (const StreamClock* c = run.stream_clock()) {
        r["clock"] = {{"pcr_based", c->has_pcr_rate()},
                      {"clock_pid", c->clock_pid()},
                      {"rate", c->rate_bps()}};
    } else {
        r["clock"] = {{"live", true}};
    }
    // The receiver block is written only when receiver facts exist. Every text field passes
    // through valid_utf8, as the source name does.
    if (const auto& f = run.receiver_facts()) {
        const auto& st = f->status;
        r["receiver"] = {{"usb_status", f->usb_status},
                         {"frontend_status", f->frontend_status},
                         {"device_description", valid_utf8(f->device_description)},
                         {"board_serial", valid_utf8(f->board_serial)},
                         {"channel", valid_utf8(f->channel)},
                         {"lock", f->locked},
                         {"short_transfers", run.short_transfers()},
                         {"fifo_dropped_packets", f->fifo_dropped_packets},
                         {"status",
                          {{"standard", st.standard},
                           {"demod_lock", st.demod_lock},
                           {"fec_lock", st.fec_lock},
                           {"rssi_dbm", st.rssi},
                           {"ssi", st.ssi},
                           {"sqi", st.sqi},
                           {"c_n_db", st.c_n},
                           {"ber", st.ber},
                           {"per", st.per},
                           {"freq_offset_khz", st.freq_offset},
                           {"timing_offset_ppm", st.timing_offset},
                           {"if_agc", st.if_agc},
                           {"constellation", st.constellation},
                           {"symbol_rate", st.symbol_rate},
                           {"tuned_frequency", st.tuned_frequency},
                           {"t2_num_plp", st.t2_num_plp},
                           {"t2_fef_present", st.t2_fef_present}}}};
    }
    if (const frontend::RfDisplay* rf = run.rf_display()) r["rf"] = rf_report(*rf);
    json pids = json::array();
    json unseen = json::array();
    {
        // The lock is held for the whole walk of pid_list, and all values are copied into JSON
        // inside this scope before it is released.
        std::shared_lock lock(s.store_lock);
        for (const auto& rec : s.pid_list) {
            // Named by a table but never received.
            if (rec->packets == 0) {
                // Kind and stream type go through uint8_t to int so they are written as small
                // numbers.
                unseen.push_back({{"pid", rec->pid},
                                  {"kind", int(uint8_t(rec->kind))},
                                  {"stream_type", int(uint8_t(rec->stream_type))}});
                continue;
            }
            json p = {{"pid", rec->pid},
                      {"packets", int64_t(rec->packets)},
                      {"kind", int(uint8_t(rec->kind))},
                      {"stream_type", int(uint8_t(rec->stream_type))},
                      {"continuity_errors", int64_t(rec->cc_errors)},
                      {"bitrate", pid_rate(*rec)},
                      {"pts", int64_t(rec->pts_count)},
                      {"duplicates", int64_t(rec->duplicates)}};
            // The PCR object is added only for PIDs that carried PCRs; the text report tests for
            // this key.
            if (rec->pcr_count > 0) {
                p["pcr"] = {{"count", int64_t(rec->pcr_count)},
                            {"max_interval_ms", int32_t(rec->pcr_max_interval_ms)},
                            {"accuracy_min_ns", int32_t(rec->pcr_acc_min_ns)},
                            {"accuracy_max_ns", int32_t(rec->pcr_acc_max_ns)},
                            {"rate", int32_t(rec->pcr_rate)}};
            }
            pids.push_back(std::move(p));
        }
    }
    uint64_t log_dropped = 0;
    // The snapshot also reports how many older lines were no longer kept, and that count is stored
    // as log_dropped.
    const auto lines = s.log_list.snapshot(&log_dropped);
    r["pids"] = std::move(pids);
    r["unseen_pids"] = std::move(unseen);
    r["services"] = services_json(s, run.tables());
    r["tables"] = tables_json(run.tables(), run.watch());
    json etr;
    // For each list, the list's sum goes under its header, followed by one entry per row. A row's
    // enum value is list.first plus its index, so a list's rows must be consecutive Etr values.
    for (const auto& list : kEtrLists) {
        etr[std::string(list.header)] = s.etr_counters.list_sum(list);
        for (size_t i = 0; i < list.rows; ++i) {
            const Etr e = static_cast<Etr>(static_cast<size_t>(list.first) + i);
            etr[std::string(etr_row_text(e))] = s.etr_counters.get(e);
        }
    }
    r["tr101290"] = std::move(etr);
    const double overall = s.values.usb_rate.load();
    const double null_rate = s.values.null_rate.load();
    // Net is overall minus null, both taken from one load each, so the three values agree.
    r["rates"] = {{"overall", overall},
                  {"overall_max", s.values.usb_rate_max.load()},
                  {"pcr_ts_rate", s.values.pcr_ts_rate.load()},
                  {"null", null_rate},
                  {"net", overall - null_rate}};
    // The null rate is also written at the top level, beside the copy in "rates".
    r["null_rate"] = null_rate;
    r["decoder"] = {{"packets", run.decoded_packets()},
                    {"failures", run.decoder_failures()},
                    {"resyncs", run.decoder_resyncs()}};
    r["log"] = lines;
    r["log_dropped"] = log_dropped;
    return r;
}

// Builds the text one line at a time from the JSON's keys. Sections with no content (services,
// log) are left out, and tables that are null or empty arrays are skipped.
std::string format_text_report(const json& r) {
    std::string out;
    // Sized to the line: names and file names may be long.
    auto add = [&](const char* fmt, auto... args) {
        // A first call with no buffer measures the line. The string grows by one more byte for the
        // terminator snprintf writes, and is then trimmed back. With n = 20 at size 100, it
        // resizes to 121, writes 21 bytes and trims to 120. A length of zero or an encoding error
        // appends nothing.
        const int n = std::snprintf(nullptr, 0, fmt, args...);
        if (n <= 0) return;
        const size_t at = out.size();
        out.resize(at + size_t(n) + 1);
        std::snprintf(out.data() + at, size_t(n) + 1, fmt, args...);
        out.resize(at + size_t(n));
    };
    add("Source: %s\n", r["source"].get<std::string>().c_str());
    add("Packets: %llu  Bytes: %llu\n", (unsigned long long)r["packets"].get<uint64_t>(),
        (unsigned long long)r["bytes"].get<uint64_t>());
    if (!r["clock"].contains("live"))  // a receiver delivers whole packets
        add("Skipped bytes: %llu before the first packet, %llu between packets (%llu losses of "
            "sync), %llu after the last whole packet\n",
            (unsigned long long)r["skipped_bytes"].get<uint64_t>(),
            (unsigned long long)r["sync_loss_bytes"].get<uint64_t>(),
            (unsigned long long)r["sync_losses"].get<uint64_t>(),
            (unsigned long long)r["trailing_bytes"].get<uint64_t>());
    out += "\nPIDs\n";
    // The header widths match the row format below, so the columns line up.
    add("%8s %12s %6s %6s %8s %6s %16s\n", "PID", "packets", "kind", "type", "CC err", "dup",
        "bitrate");
    for (const auto& p : r["pids"]) {
        add("%8d %12lld %6d %6d %8lld %6lld %16s\n", p["pid"].get<int>(),
            p["packets"].get<long long>(), p["kind"].get<int>(), p["stream_type"].get<int>(),
            p["continuity_errors"].get<long long>(), p["duplicates"].get<long long>(),
            format_rate(p["bitrate"].get<double>()).c_str());
        if (p.contains("pcr")) {
            const auto& c = p["pcr"];
            add("%8s PCRs %lld, largest interval %d ms, accuracy %d .. %d ns, rate %s\n", "",
                c["count"].get<long long>(), c["max_interval_ms"].get<int>(),
                c["accuracy_min_ns"].get<int>(), c["accuracy_max_ns"].get<int>(),
                format_rate(c["rate"].get<double>()).c_str());
        }
    }
    const auto& rates = r["rates"];
    out += "\nRates\n";
    add("  overall %s, net %s, null %s, PCR-derived %s\n",
        format_rate(rates["overall"].get<double>()).c_str(),
        format_rate(rates["net"].get<double>()).c_str(),
        format_rate(rates["null"].get<double>()).c_str(),
        format_rate(rates["pcr_ts_rate"].get<double>()).c_str());
    if (!r["services"].empty()) {
        out += "\nServices\n";
        add("%8s %8s %8s %5s  %-24s %s\n", "id", "PMT", "PCR", "type", "name", "provider");
        for (const auto& sv : r["services"]) {
            add("%8d %8d %8d %5d  %-24s %s\n", sv["id"].get<int>(), sv["pmt_pid"].get<int>(),
                sv["pcr_pid"].get<int>(), sv["type"].get<int>(),
                sv["name"].get<std::string>().c_str(), sv["provider"].get<std::string>().c_str());
            std::string streams;
            for (const auto& st : sv["streams"])
                streams += " " + std::to_string(st["pid"].get<int>()) + "/" +
                           std::to_string(st["stream_type"].get<int>());
            if (!streams.empty()) add("%8s streams (PID/type):%s\n", "", streams.c_str());
        }
    }
    out += "\nTables\n";
    for (const auto& [name, table] : r["tables"].items()) {
        if (table.is_null() || (table.is_array() && table.empty())) continue;
        // Names shorter than 14 characters are padded to 14, so "PAT" gets 11 spaces. Longer names
        // get only the single space. The table itself is dumped as compact JSON.
        out += "  " + name + std::string(name.size() < 14 ? 14 - name.size() : 0, ' ') + " " +
               table.dump() + "\n";
    }
    out += "  decoder        " + r["decoder"].dump() + "\n";
    out += "\nTR 101 290\n";
    // Items come out in insertion order, so each list's header sum comes before its rows.
    for (const auto& [text, count] : r["tr101290"].items()) {
        add("  %-32s %lld\n", text.c_str(), count.get<long long>());
    }
    if (!r["log"].empty()) {
        out += "\nLog\n";
        // The dropped-lines note appears only when the count is nonzero.
        if (const auto dropped = r["log_dropped"].get<uint64_t>())
            add("  (%llu earlier lines dropped)\n", (unsigned long long)dropped);
        for (const auto& line : r["log"]) out += "  " + line.get<std::string>() + "\n";
    }
    return out;
}

}  // namespace zentrio::cli
