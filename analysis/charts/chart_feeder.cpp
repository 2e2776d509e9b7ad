/*
 * Computes the numbers and texts the charts show, without drawing them: the phase rotation,
 * bitrate values in Mbit/s, per-PID rates, service pie slices with their labels, and batches of
 * PCR points. Functions that read AnalysisState hold store_lock shared for their whole read,
 * including any stream_pids callbacks. PcrChartRun keeps a run's origin, previous sample time and
 * repetition min/max between refreshes. The plotted count it stores in the feed tells the next
 * call whether a new run begins: a count of zero starts one.
 */
#include "analysis/charts/chart_feeder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace zentrio {

ChartPhase next_phase(int phase_counter) {
    // Counter 0 gives Bitrate (1), 1 gives Services, 2 gives Pcr, and 3 gives Bitrate again.
    // Feeding back each phase's value therefore cycles 1, 2, 3, 1.
    return static_cast<ChartPhase>(phase_counter % 3 + 1);
}

uint32_t bitrate_series_colour(size_t index) {
    // Example: index 13 wraps to 0.
    return kBitrateSeriesColours[index % kBitrateSeriesColours.size()];
}

bool bitrate_autoscale_due(size_t points) {
    // Zero points never trigger; 10, 20, 30 and so on do.
    return points > 0 && points % 10 == 0;
}

BitrateValues bitrate_values(const MeasuredValues& v) {
    const double usb = v.usb_rate.load(std::memory_order_relaxed);
    const double null = v.null_rate.load(std::memory_order_relaxed);
    // The two rates are loaded separately. Example: 38,000,000 overall and 2,000,000 null give
    // 38.0 and 36.0 Mbit/s.
    return {usb / 1'000'000.0, (usb - null) / 1'000'000.0};
}

std::optional<uint16_t> series_pid(std::string_view title) {
    const size_t open = title.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view rest = title.substr(open + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // from_chars stops at the ")" in "256)". A value past 8191, the largest PID, is rejected.
    if (ec != std::errc() || end == rest.data() || value > 8191) return std::nullopt;
    return static_cast<uint16_t>(value);
}

namespace {

// Rate of a record, or nothing while it spans no time.
std::optional<double> spanned_rate(const pid_record* r) {
    if (r == nullptr) return std::nullopt;
    if (r->span_ms == 0) return std::nullopt;
    return pid_rate(*r);
}

}  // namespace

// The record is read while the shared lock is held; dividing by a million gives Mbit/s.
std::optional<double> pid_series_mbit(AnalysisState& state, uint16_t pid) {
    std::shared_lock lock(state.store_lock);
    const pid_record* r = state.pid_list.find(pid);
    if (r == nullptr) return std::nullopt;
    // The record must span time; a single packet gives no point.
    if (r->span_ms == 0) return std::nullopt;
    return pid_rate(*r) / 1'000'000.0;
}

std::string service_rate_suffix(uint16_t program_number, double rate) {
    char buf[64];
    // Example: 12,345,678 gives " (5) - 12.35 Mbit/s". 999,999 goes to the kbit/s branch and
    // rounds to "1000.00 kbit/s".
    if (rate >= 1'000'000)
        std::snprintf(buf, sizeof buf, " (%u) - %.2f Mbit/s", program_number, rate / 1'000'000);
    else if (rate >= 1000)
        std::snprintf(buf, sizeof buf, " (%u) - %.2f kbit/s", program_number, rate / 1000);
    else
        std::snprintf(buf, sizeof buf, " (%u) - %.2f bit/s", program_number, rate);
    return buf;
}

std::string rate_part(std::string_view suffix) {
    // Example: " (5) - 12.35 Mbit/s" gives "12.35 Mbit/s". Without a "-", the whole suffix is
    // returned.
    const size_t dash = suffix.find('-');
    if (dash == std::string_view::npos) return std::string(suffix);
    std::string_view rest = suffix.substr(dash + 1);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return std::string(rest);
}

std::vector<ServiceSlice> service_slices(AnalysisState& state, const StreamPidsFn& stream_pids) {
    std::vector<ServiceSlice> out;
    std::shared_lock lock(state.store_lock);
    for (const auto& p : state.program_list) {
        // A program's rate is its PMT PID plus every stream PID from stream_pids. PIDs with no
        // record or a zero span add 0, and without stream_pids only the PMT counts.
        double rate = spanned_rate(state.pid_list.find(p->pmt_pid)).value_or(0);
        if (stream_pids) {
            for (uint16_t es : stream_pids(*p))
                rate += spanned_rate(state.pid_list.find(es)).value_or(0);
        }
        ServiceSlice s;
        s.program_number = p->program_number;
        const std::string suffix = service_rate_suffix(p->program_number, rate);
        // A service without a name is labelled by its number, e.g. "5 (5) - 1.20 Mbit/s".
        s.label = (p->service_name.empty() ? std::to_string(p->program_number) : p->service_name) +
                  suffix;
        s.rate_text = rate_part(suffix);
        s.rate = rate;
        out.push_back(std::move(s));
    }
    return out;
}

bool id_cell_matches(std::string_view cell, uint16_t program_number) {
    const size_t open = cell.find('(');
    if (open == std::string_view::npos) return false;
    std::string_view rest = cell.substr(open + 1);
    unsigned value = 0;
    // Unlike series_pid, blanks after "(" are not skipped, so "( 1)" does not match.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return ec == std::errc() && end != rest.data() && value == program_number;
}

double pcr_elapsed_ms(double origin_ms, double now_ms) {
    const double d = now_ms - origin_ms;
    // Example: origin 3,599,000 and now 1,000 give -3,598,000 + 3,600,000 = 2,000 ms.
    return d < 0 ? d + kHourMs : d;
}

int32_t pcr_repetition_ms(double previous_ms, double now_ms) {
    double d = now_ms - previous_ms;
    // Example: 3,599,990 then 30 gives -3,599,960 + 3,600,000 = 40 ms.
    if (d < 0) d += kHourMs;
    // Whole seconds are dropped: a 1.040 s gap is charted as 40 ms.
    return static_cast<int32_t>(static_cast<int64_t>(d) % 1000);
}

std::optional<PcrBatch> PcrChartRun::refresh(PcrFeed& feed) {
    // Needs at least 21 queued samples, and then takes exactly 20.
    if (feed.queued() <= kPcrBatch) return std::nullopt;
    const std::vector<PcrSample> samples = feed.take(kPcrBatch);
    if (samples.empty()) return std::nullopt;
    PcrBatch batch;
    int32_t plotted = feed.plotted();
    if (plotted == 0) {
        batch.new_run = true;
        rep_min_ = rep_max_ = 0;
        // The first sample of a run sets both the origin and the previous time. It gets an
        // accuracy point but no repetition point.
        origin_ms_ = previous_ms_ = samples.front().time_ms;
    }
    for (const PcrSample& s : samples) {
        const double x = pcr_elapsed_ms(origin_ms_, s.time_ms);
        batch.accuracy.push_back({x, static_cast<double>(s.accuracy_ns)});
        if (plotted > 0) {
            const int32_t r = pcr_repetition_ms(previous_ms_, s.time_ms);
            // The second sample of a run gives the first repetition, which replaces the reset
            // minimum of 0.
            if (plotted == 1 || r < rep_min_) rep_min_ = r;
            if (r > rep_max_) rep_max_ = r;
            batch.repetition.push_back({x, static_cast<double>(r)});
            previous_ms_ = s.time_ms;
        }
        ++plotted;
    }
    feed.set_plotted(plotted);
    batch.rep_min = rep_min_;
    batch.rep_max = rep_max_;
    return batch;
}

std::string pcr_top_title(uint16_t pid) {
    char buf[48];
    // Example: PID 256 gives "PID 0x100 (256) - Accuracy", with the hex part unpadded.
    std::snprintf(buf, sizeof buf, "PID 0x%X (%u) - Accuracy", pid, pid);
    return buf;
}

std::string pcr_accuracy_title(int32_t min_ns, int32_t max_ns) {
    return "PCR Accuracy: min " + std::to_string(min_ns) + " ns / max " + std::to_string(max_ns) +
           " ns";
}

std::string pcr_repetition_title(int32_t min_ms, int32_t max_ms) {
    return "PCR Repetition: min " + std::to_string(min_ms) + " ms / max " + std::to_string(max_ms) +
           " ms";
}

}  // namespace zentrio
