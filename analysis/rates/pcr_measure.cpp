#include "analysis/rates/pcr_measure.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "analysis/store/analysis_state.h"
#include "analysis/store/packet_info.h"

namespace zentrio {
namespace {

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

namespace {

// A PCR further than this from where the bytes since the last one put it
// has leapt (a splice, a stream loop): the PID's clock starts a new segment.
constexpr int64_t kLeapNs = 1'000'000;
// The accuracy is judged once the window spans this much of the PID's clock;
// before that one jittered PCR would move the rate too much.
constexpr int64_t kMinAccuracySpan = kPcrHz / 4;
// Intervals off by more than this stay out of the clock rate (their PCRs
// are counted by the accuracy check); so many in a row mean the clock rate
// itself is wrong, and it is taken again from the intervals that follow.
constexpr int64_t kWindowToleranceNs = kPcrAccuracyLimitNs;
constexpr uint8_t kMaxRejectedRun = 8;
// A segment's first interval longer than this is no measure of its rate.
constexpr int64_t kMaxFirstStep = kPcrHz;

int32_t saturate_int32(double v) {
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

void start_segment(pid_record& r, int64_t pcr, int64_t analysed) {
    r.first_pcr = pcr;
    r.bytes_at_first_pcr = analysed;
    r.pcr_window.restart();
    r.pcr_rejected_run = 0;
}

void count_accuracy(AnalysisState& s, pid_record& r, const PacketInfo& info, int64_t pcr,
                    int32_t accuracy_ns, int32_t clock_bps) {
    r.pcr_acc_min_ns = std::min<int32_t>(r.pcr_acc_min_ns, accuracy_ns);
    r.pcr_acc_max_ns = std::max<int32_t>(r.pcr_acc_max_ns, accuracy_ns);
    if (std::abs(int64_t(accuracy_ns)) > kPcrAccuracyLimitNs) {
        s.etr_counters.increment(Etr::PcrAccuracyError);
        log_line(s, info.pid, ";PCR_AC;", accuracy_ns, clock_bps);
    }
    PcrChartState& c = s.pcr_chart;
    if (info.pid != c.pcr_chart_pid.load()) return;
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

}  // namespace

void measure_pcr(AnalysisState& s, pid_record& r, const uint8_t* p, const PacketInfo& info,
                 uint32_t now) {
    const int64_t pcr = read_pcr(p);
    const int64_t analysed = int64_t(s.values.analysed_bytes.load(std::memory_order_relaxed));
    r.pcr_count += 1;
    const bool lost = r.pcr_lost;
    r.pcr_lost = false;
    if (r.pcr_tick == 0) {
        r.pcr_tick = now;
        r.last_pcr = pcr;
        r.bytes_at_last_pcr = analysed;
        start_segment(r, pcr, analysed);
        return;
    }
    r.pcr_tick = now;
    const int64_t step = pcr_step(r.last_pcr, pcr);
    const int64_t bytes = analysed - r.bytes_at_last_pcr;
    r.last_pcr = pcr;
    r.bytes_at_last_pcr = analysed;
    const int64_t step_ms = step / (kPcrHz / 1000);
    const bool counted_as_discontinuity = !info.discontinuity && step_ms > 100;
    if (counted_as_discontinuity) {
        s.etr_counters.increment(Etr::PcrDiscontinuityError);
        log_line(s, info.pid, ";PCR_DE;", step_ms, 0);
    }

    // The repetition interval needs only a rate, the last one known if the
    // segment has none yet.
    PcrRateWindow& w = r.pcr_window;
    const PcrRate rate = w.empty() ? r.pcr_last_rate : w.rate();
    if (rate.known()) {
        const int64_t interval_ms = rate.ms_for(bytes);
        r.pcr_max_interval_ms =
            std::max<int32_t>(r.pcr_max_interval_ms, saturate_int32(double(interval_ms)));
        if (interval_ms > 100) {
            s.etr_counters.increment(Etr::PcrRepetitionError);
            log_line(s, info.pid, ";PCR;", interval_ms, s.values.transfer_ms.load());
        }
    }

    // Across a flagged discontinuity or a loss on the PID the bytes say
    // nothing about the clock: a new segment starts here.
    if (info.discontinuity || lost) {
        start_segment(r, pcr, analysed);
        return;
    }
    if (w.empty()) {
        // The first interval of a segment gives its first rate.
        if (step > 0 && bytes > 0 && step <= kMaxFirstStep) {
            w.add(bytes, step, true);
        } else {
            start_segment(r, pcr, analysed);
        }
    } else {
        const PcrRate& clock = w.clock_rate();
        const int64_t accuracy = clock.ns_beyond(bytes, step);
        const int32_t accuracy_ns = saturate_int32(double(accuracy));
        const int32_t clock_bps = saturate_int32(double(clock.bits_per_second()));
        if (std::abs(accuracy) > kLeapNs) {
            // A leap: counted as a discontinuity above when it goes forwards
            // by more than 100 ms; a leap backwards is no error; any other is
            // a PCR that is plainly wrong.
            if (!counted_as_discontinuity && step >= 0)
                count_accuracy(s, r, info, pcr, accuracy_ns, clock_bps);
            start_segment(r, pcr, analysed);
        } else {
            if (w.clock_span() >= kMinAccuracySpan)
                count_accuracy(s, r, info, pcr, accuracy_ns, clock_bps);
            const bool fits = std::abs(accuracy) <= kWindowToleranceNs;
            w.add(bytes, step, fits);
            if (fits) {
                r.pcr_rejected_run = 0;
            } else if (++r.pcr_rejected_run >= kMaxRejectedRun) {
                // So many in a row: the clock rate itself no longer fits. It
                // is taken again from here, from the intervals that agree.
                w.retrust({bytes, step});
                r.pcr_rejected_run = 0;
            }
        }
    }
    if (!w.empty()) {
        r.pcr_last_rate = w.rate();
        const int32_t own = saturate_int32(double(w.rate().bits_per_second()));
        r.pcr_rate = own;
        s.values.pcr_ts_rate.store(own, std::memory_order_relaxed);
    }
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
