#include "analysis/store/analyse_packet.h"

#include <mutex>
#include <optional>
#include <string>

#include "analysis/etr/section_intervals.h"
#include "analysis/rates/pcr_measure.h"
#include "analysis/store/packet_info.h"
#include "core/stream_clock.h"

namespace zentrio {
namespace {

void log_cc_error(AnalysisState& s, const PacketInfo& info, unsigned expected, int32_t pos) {
    std::string line = std::to_string(info.pid);
    line += ";CC;";
    line += std::to_string(expected);
    line += ';';
    line += std::to_string(info.continuity_counter);
    line += ';';
    line += std::to_string(info.adaptation_field_control);
    line += ';';
    line += std::to_string(pos);
    s.log_list.add(std::move(line));
}

void log_transport_error(AnalysisState& s, const PacketInfo& info, int32_t pos) {
    s.log_list.add(std::to_string(info.pid) + ";TEI;" + std::to_string(pos));
}

void log_duplicate(AnalysisState& s, const PacketInfo& info, int32_t pos) {
    std::string line = std::to_string(info.pid);
    line += ";DUP;";
    line += std::to_string(info.continuity_counter);
    line += ';';
    line += std::to_string(pos);
    s.log_list.add(std::move(line));
}

// The counter the packet should carry: the next one when it has payload.
unsigned expected_cc(const pid_record& r, const PacketInfo& info) {
    return (info.adaptation_field_control & 1) ? (unsigned(r.last_cc) + 1) & 0x0F
                                               : unsigned(r.last_cc);
}

enum class Continuity { InOrder, Duplicate, Break };

// A packet with payload may be sent twice with the same counter; a third
// copy, like any other step, is a break.
Continuity continuity_of(const pid_record& r, const PacketInfo& info) {
    if (r.last_cc == 255 || info.discontinuity) return Continuity::InOrder;
    if (expected_cc(r, info) == info.continuity_counter) return Continuity::InOrder;
    const bool repeated = (info.adaptation_field_control & 1) &&
                          info.continuity_counter == r.last_cc && !r.last_was_duplicate;
    return repeated ? Continuity::Duplicate : Continuity::Break;
}

// The stream clock takes only complete PCR fields.
bool carries_full_pcr(const uint8_t* p) {
    return p[4] >= 7 && (p[5] & 0x10) != 0;
}

}  // namespace

double pid_rate(const pid_record& r) {
    const uint64_t span = r.span_ms;
    if (span == 0) return 0;
    return double(r.packets) * 188.0 * 8.0 * 1000.0 / double(span);
}

namespace {

// arrival: the packet's own tick; without it the clock's, and the packets
// of one transfer share it, so the burst length is taken off the gaps.
// `lock` holds store_lock shared on entry and on return (the insertion of
// a record lets go of it for a moment).
void analyse(AnalysisState& s, StoreCursor& cursor, std::optional<uint32_t> arrival,
             RecordsLock& lock) {
    const uint8_t* p = cursor.bytes();
    const uint64_t analysed = s.values.analysed_bytes.load(std::memory_order_relaxed) + 188;
    s.values.analysed_bytes.store(analysed, std::memory_order_relaxed);

    PacketInfo info;
    parse_packet_header(p, info);
    if (info.transport_error) {
        s.etr_counters.increment(Etr::TransportError);
        log_transport_error(s, info, cursor.read_pos);
        cursor.advance();
        return;
    }
    parse_packet_payload(p, info);

    // A file analysed on stream time: its clock follows the PCRs of the stream.
    if (s.stream_clock && info.has_adaptation && carries_full_pcr(p))
        s.stream_clock->on_pcr(info.pid, read_pcr(p), int64_t(analysed), info.discontinuity);
    const uint32_t now = arrival ? *arrival : s.clock->tick_ms();

    pid_record* r = s.pid_list.find(info.pid);
    if (!r) {
        lock.unlock();
        {
            std::unique_lock excl(s.store_lock);
            if (!s.pid_list.find(info.pid)) {
                r = s.pid_list.insert(info.pid);
                r->kind = info.pid < 32 ? kKindPsi : 0;
                r->last_cc = info.continuity_counter;
                r->packets = 1;
                r->first_tick = now;
                r->last_tick = now;
            }
        }
        lock.lock();
        if (r) {
            cursor.advance();
            return;
        }
        // The decoder entered the PID (named by a table) between the two
        // looks: this packet is counted in its record like any other.
        r = s.pid_list.find(info.pid);
        if (!r) {  // the lists were cleared meanwhile (a new run)
            cursor.advance();
            return;
        }
    }
    r->packets += 1;
    if (r->first_tick == 0) {
        r->first_tick = now;
        r->last_tick = now;
        cursor.advance();
        return;
    }

    int64_t gap = int64_t(uint32_t(now - r->last_tick));
    const int32_t burst = arrival ? 0 : s.values.transfer_ms.load(std::memory_order_relaxed);
    if (gap > burst) gap -= burst;
    // Judged before the measurements: a PCR right after a loss must not be
    // measured across it, and a repeated packet is not measured twice.
    const Continuity cc = info.pid == 8191 ? Continuity::InOrder : continuity_of(*r, info);
    if (cc == Continuity::Break) r->pcr_lost = true;
    const bool is_pmt = s.pmt_pid_list.contains(info.pid);
    if (info.pid >= 32 && !is_pmt) {
        const bool repeat = cc == Continuity::Duplicate;  // measured as its first copy
        if (!repeat && info.has_adaptation && (r->kind & kKindPcr) && packet_carries_pcr(p)) {
            measure_pcr(s, *r, p, info, now);
        } else if (!repeat && info.pes_start && pts_present(p, info.payload)) {
            check_pts(s, *r, info.pid, now, burst);
        }
    } else {
        check_section_intervals(s, *r, info.pid, info.table_id, gap, now, is_pmt, burst);
    }
    // The null rate is taken before this packet's time is added.
    if (info.pid == 8191 && r->span_ms > 0)
        s.values.null_rate.store(pid_rate(*r), std::memory_order_relaxed);
    r->span_ms += uint32_t(now - r->last_tick);

    if (info.pid == 8191) {
        r->last_tick = now;
        cursor.advance();
        return;
    }

    switch (cc) {
        case Continuity::InOrder:
            break;
        case Continuity::Duplicate:
            r->duplicates += 1;
            log_duplicate(s, info, cursor.read_pos);
            break;
        case Continuity::Break:
            s.etr_counters.increment(Etr::ContinuityCountError);
            r->cc_errors += 1;
            log_cc_error(s, info, expected_cc(*r, info), cursor.read_pos);
            break;
    }
    r->last_was_duplicate = cc == Continuity::Duplicate;
    r->last_cc = info.continuity_counter;
    r->last_tick = now;
    cursor.advance();
}

}  // namespace

void analyse_packet(AnalysisState& s, StoreCursor& cursor) {
    RecordsLock lock(s.store_lock);
    analyse(s, cursor, std::nullopt, lock);
}

void analyse_packet(AnalysisState& s, StoreCursor& cursor, uint32_t arrival_tick) {
    RecordsLock lock(s.store_lock);
    analyse(s, cursor, arrival_tick, lock);
}

void analyse_packet(AnalysisState& s, StoreCursor& cursor, RecordsLock& records) {
    analyse(s, cursor, std::nullopt, records);
}

void clear_analysis_state(AnalysisState& s) {
    {
        std::unique_lock lock(s.store_lock);
        s.pid_list.clear();
        s.program_list.clear();
        s.pmt_pid_list.clear();
    }
    s.values.analysed_bytes.store(0);
    // Rates measured on the records just dropped, or on the channel before:
    // a view must not show them against the new records.
    s.values.null_rate.store(0);
    s.values.pcr_ts_rate.store(0);
    s.values.usb_rate.store(0);
    s.pcr_chart.reset();
    s.pcr_queue.clear();
}

}  // namespace zentrio
