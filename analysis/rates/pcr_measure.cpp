#include "analysis/rates/pcr_measure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "analysis/store/analysis_state.h"
#include "analysis/store/packet_info.h"

namespace zentrio {
namespace {

constexpr int64_t kPcrHz = 27'000'000;

void log_line(AnalysisState& s, uint16_t pid, const char* marker, int64_t a, int64_t b) {
    std::string line = std::to_string(pid);
    line += marker;
    line += std::to_string(a);
    line += ';';
    line += std::to_string(b);
    s.log_list.add(std::move(line));
}

}  // namespace

int64_t read_pcr(const uint8_t* p) {
    const uint64_t base = (uint64_t(p[6]) << 25) | (uint64_t(p[7]) << 17) | (uint64_t(p[8]) << 9) |
                          (uint64_t(p[9]) << 1) | (p[10] >> 7);
    const uint64_t ext = (uint64_t(p[10] & 1) << 8) | p[11];
    return int64_t(base * 300 + ext);
}

double pcr_chart_time(int64_t pcr) {
    const double t = double(pcr) / double(kPcrHz);
    const auto whole = int64_t(t);
    const int64_t minutes = (whole / 60) % 60;
    const int64_t seconds = whole % 60;
    const auto ms = int64_t((t - double(whole)) * 1000);
    return double(minutes * 60'000 + seconds * 1000 + ms) / 86'400'000.0;
}

void measure_pcr(AnalysisState& s, pid_record& r, const uint8_t* p, const PacketInfo& info,
                 uint32_t now) {
    const int64_t pcr = read_pcr(p);
    const int64_t analysed = int64_t(s.values.analysed_bytes.load(std::memory_order_relaxed));
    r.pcr_count += 1;
    if (r.pcr_tick == 0) {
        r.pcr_tick = now;
        r.first_pcr = pcr;
        r.last_pcr = pcr;
        r.bytes_at_first_pcr = analysed;
        r.bytes_at_last_pcr = analysed;
        return;
    }
    r.pcr_tick = now;
    const double step_s = double(pcr - r.last_pcr) / double(kPcrHz);
    r.last_pcr = pcr;
    const auto step_ms = int64_t(step_s * 1000);
    if (!info.discontinuity && step_ms > 100) {
        s.etr_counters.increment(Etr::PcrDiscontinuityError);
        log_line(s, info.pid, ";PCR_DE;", step_ms, 0);
    }

    const int64_t since_first = pcr - r.first_pcr;
    if (since_first > 0) {
        const int64_t rate = (analysed - r.bytes_at_first_pcr) * 8 * kPcrHz / since_first;
        const auto ts_rate = int32_t(rate);
        s.values.pcr_ts_rate.store(ts_rate, std::memory_order_relaxed);
        if (ts_rate > 0) {
            const double bytes_s = double(analysed - r.bytes_at_last_pcr) * 8 / double(ts_rate);
            const auto interval_ms = int64_t(bytes_s * 1000);
            r.pcr_max_interval_ms = std::max<int32_t>(r.pcr_max_interval_ms, int32_t(interval_ms));
            if (interval_ms > 100) {
                s.etr_counters.increment(Etr::PcrRepetitionError);
                log_line(s, info.pid, ";PCR;", interval_ms, s.values.transfer_ms.load());
            }
            const auto accuracy_ns = int32_t((bytes_s - step_s) * 1e9);
            r.pcr_acc_min_ns = std::min<int32_t>(r.pcr_acc_min_ns, accuracy_ns);
            r.pcr_acc_max_ns = std::max<int32_t>(r.pcr_acc_max_ns, accuracy_ns);
            if (std::abs(int64_t(accuracy_ns)) > 500) {
                s.etr_counters.increment(Etr::PcrAccuracyError);
                log_line(s, info.pid, ";PCR_AC;", accuracy_ns, ts_rate);
            }
            PcrChartState& c = s.pcr_chart;
            if (info.pid == c.pcr_chart_pid.load()) {
                if (c.pcr_sample_count.load() == 0) {
                    s.pcr_queue.clear();
                    c.pcr_acc_max = 0;
                    c.pcr_acc_min = 0;
                    c.pcr_plotted = 0;
                }
                c.pcr_acc_min = std::min(c.pcr_acc_min.load(), accuracy_ns);
                c.pcr_acc_max = std::max(c.pcr_acc_max.load(), accuracy_ns);
                c.pcr_sample_count.fetch_add(1);
                s.pcr_queue.push({accuracy_ns, pcr_chart_time(pcr)});
            }
        }
    }
    r.bytes_at_last_pcr = analysed;
}

bool pts_present(const uint8_t* p, int payload) {
    if (payload < 4 || payload + 14 > 188) return false;
    const uint8_t* pes = p + payload;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return false;
    switch (pes[3]) {
        case 0xBC:
        case 0xBE:
        case 0xBF:
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF8:
        case 0xFF:
            return false;
        default:
            break;
    }
    const uint8_t flags = pes[7] & 0xC0;
    return (flags == 0x80 || flags == 0xC0) && pes[8] > 4;
}

void check_pts(AnalysisState& s, pid_record& r, uint16_t pid, uint32_t now, int32_t burst_ms) {
    r.pts_count += 1;
    if (r.event_tick != 0) {
        int64_t d = int64_t(uint32_t(now - r.event_tick));
        if (d > burst_ms) d -= burst_ms;
        if (d > 700) {
            s.etr_counters.increment(Etr::PtsError);
            log_line(s, pid, ";PTS;", d, s.values.transfer_ms.load(std::memory_order_relaxed));
        }
    } else {
        r.kind |= kKindPts;
    }
    r.event_tick = now;
}

std::string format_rate(double r) {
    char buf[64];
    if (r >= 1'000'000) {
        std::snprintf(buf, sizeof buf, "%.2f Mbit/s", r / 1'000'000);
    } else if (r >= 1000) {
        std::snprintf(buf, sizeof buf, "%.2f kbit/s", r / 1000);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f bit/s", r);
    }
    return buf;
}

}  // namespace zentrio
