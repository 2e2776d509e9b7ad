/*
 * Builds a PDF measurement report from a headless analysis run. ReportSampler::sample is called
 * over and over while the run proceeds. Each call may add a bitrate point, at most one per 100 ms
 * of the run's clock, and it gathers the PCR samples of one chosen PID. write_pdf_report then
 * fills report::ReportFacts with text variables, stream tables, the ETR section and the bitrate
 * and PCR charts. It makes sure a Qt GUI application exists, using the offscreen platform, and
 * hands the facts to report::write_pdf.
 */
#include "cli/pdf_report.h"

#include <QDateTime>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "analysis/charts/chart_feeder.h"
#include "app/acquisition/source_box.h"
#include "app/reports/report_collect.h"
#include "app/reports/report_renderer.h"

namespace zentrio::cli {

namespace {

// A point every 100 ms: short captures still get a line.
constexpr int64_t kBitrateStepMs = 100;
// pcr_data::time is multiplied by this to get milliseconds, so it is taken to count days.
constexpr double kMsPerDay = 86'400'000.0;
// The top PCR chart keeps only the accuracy points that fall within this many milliseconds of the
// last one.
constexpr double kTopWindowMs = 1000;
constexpr uint32_t kOverallColour = 0xFF0000, kNetColour = 0x008000, kPcrColour = 0x1F5FBF;

// Passed to report::add_stream_tables as the way to list a program's elementary PIDs; a program
// whose streams are not known yet gives an empty list.
std::vector<uint16_t> program_stream_pids(const s_program_list& p) {
    std::vector<uint16_t> pids;
    if (p.streams)
        for (const es_entry& e : p.streams->streams) pids.push_back(e.elementary_pid);
    return pids;
}

// Formats as h:mm:ss and drops the sub-second part, with hours unbounded: 3 725 400 ms gives s =
// 3725 and then "1:02:05".
std::string span_text(int64_t ms) {
    const int64_t s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

// Turns every sampler point into one point of each of two line series, with the y axis starting at
// zero, and stores them as "BitratePic".
void add_bitrate_chart(const ReportSampler& sampler, report::ReportFacts& facts) {
    report::ChartFacts c;
    c.x_title = "Time (s)";
    c.y_title = "Bitrate (Mbit/s)";
    c.legend = true;
    c.y_min = 0;
    report::ChartSeries overall{
        "Overall Bitrate", kOverallColour, report::SeriesStyle::Line, true, true, {}};
    report::ChartSeries net{"Net Bitrate", kNetColour, report::SeriesStyle::Line, true, true, {}};
    for (const auto& p : sampler.bitrate()) {
        overall.points.emplace_back(p.seconds, p.overall_mbit);
        net.points.emplace_back(p.seconds, p.net_mbit);
    }
    c.series = {std::move(overall), std::move(net)};
    facts.charts["BitratePic"] = std::move(c);
}

// Draws three charts from one pass over the samples: accuracy against time, repetition between
// neighbouring samples, and the last second of accuracy. With no samples, every series is empty
// and every title range is 0..0.
void add_pcr_charts(const std::vector<pcr_data>& samples, uint16_t pid,
                    report::ReportFacts& facts) {
    report::ChartSeries top{"", kPcrColour, report::SeriesStyle::Line, false, true, {}};
    report::ChartSeries accuracy = top, repetition = top;
    int32_t acc_min = 0, acc_max = 0, rep_min = 0, rep_max = 0;
    double origin = 0, previous = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double now = samples[i].time * kMsPerDay;
        if (i == 0) origin = previous = now;
        // x is the time since the first sample as pcr_elapsed_ms reckons it; the series store it
        // in seconds.
        const double x = pcr_elapsed_ms(origin, now);
        const int32_t acc = samples[i].accuracy_ns;
        accuracy.points.emplace_back(x / 1000, acc);
        // The first sample seeds min and max, so the zero the variables start with never enters
        // the range.
        acc_min = i == 0 ? acc : std::min(acc_min, acc);
        acc_max = i == 0 ? acc : std::max(acc_max, acc);
        // A repetition needs a previous sample, so this series has one point fewer and its range
        // is seeded at the second sample.
        if (i > 0) {
            const int32_t rep = pcr_repetition_ms(previous, now);
            repetition.points.emplace_back(x / 1000, rep);
            rep_min = i == 1 ? rep : std::min(rep_min, rep);
            rep_max = i == 1 ? rep : std::max(rep_max, rep);
        }
        previous = now;
    }
    // The top chart: the last second, as the window's chart shows it.
    const double last = accuracy.points.empty() ? 0 : accuracy.points.back().first * 1000;
    for (const auto& [x, y] : accuracy.points)
        if (x * 1000 >= last - kTopWindowMs) top.points.emplace_back(x * 1000, y);
    auto chart = [](std::string title, const char* x, const char* y, report::ChartSeries s) {
        report::ChartFacts c;
        c.title = std::move(title);
        c.x_title = x;
        c.y_title = y;
        c.series.push_back(std::move(s));
        return c;
    };
    // PID 0 means no PCR PID was chosen, so the top chart gets no title.
    facts.charts["PCR_T_Pic"] = chart(pid ? pcr_top_title(pid) : std::string(), "Time (ms)",
                                      "PCR Accuracy (ns)", std::move(top));
    facts.charts["PCR_L_Pic"] = chart(pcr_accuracy_title(acc_min, acc_max), "Time (s)",
                                      "PCR Accuracy (ns)", std::move(accuracy));
    facts.charts["PCR_R_Pic"] = chart(pcr_repetition_title(rep_min, rep_max), "Time (s)",
                                      "PCR Repetition (ms)", std::move(repetition));
}

}  // namespace

// Each call takes the run's clock once. A bitrate point is added only when at least kBitrateStepMs
// have passed since the previous point, timed from the first call. With the origin at 5000 ms, a
// call at 5230 ms adds a point at 0.23 s.
void ReportSampler::sample(AnalysisRun& run) {
    AnalysisState& s = run.state();
    const int64_t now = int64_t(s.clock->tick_ms());
    // origin_ms_ starts at -1, which marks that no call has been made yet.
    if (origin_ms_ < 0) origin_ms_ = last_ms_ = now;
    if (now - last_ms_ >= kBitrateStepMs) {
        // last_ms_ jumps to the current tick rather than moving one step on, so a late call does
        // not bring on a burst of points.
        last_ms_ = now;
        const BitrateValues v = bitrate_values(s.values);
        bitrate_.push_back({double(now - origin_ms_) / 1000.0, v.overall_mbit, v.net_mbit});
    }
    // The run's own PCR collection, when asked for, is left alone.
    if (run.options().pcr_samples_pid >= 0) return;
    // With no chart PID yet, this call only selects the first PCR PID listed in the tables. Later
    // calls collect its samples. While the list is empty, each call tries again.
    if (s.pcr_chart.pcr_chart_pid.load() == 0) {
        const std::vector<uint16_t> pids = run.tables().pcr_pid_list.pids();
        if (!pids.empty()) s.pcr_chart.select(pids.front());
        return;
    }
    for (const pcr_data& d : s.pcr_queue.take_all()) pcr_.push_back(d);
}

// On failure the renderer's message is written through error, so the caller must pass a valid
// pointer.
bool write_pdf_report(AnalysisRun& run, const ReportSampler& sampler, const std::string& path,
                      const std::string& started, const std::string& ended, std::string* error) {
    AnalysisState& s = run.state();
    report::ReportFacts facts;
    const MeasuredValues& v = s.values;
    // The PCR-derived TS rate is preferred whenever it is positive, with the USB rate as the
    // fallback. For example, 38.0e6 gives "38.00 MBit/s".
    const double rate = v.pcr_ts_rate.load() > 0 ? v.pcr_ts_rate.load() : v.usb_rate.load();
    char bitrate[48];
    std::snprintf(bitrate, sizeof bitrate, "%.2f MBit/s", rate / 1e6);
    facts.variables["bitrate"] = bitrate;
    facts.variables["source"] =
        run.options().receiver.empty() ? run.options().source : run.options().receiver;
    facts.variables["start"] = started;
    facts.variables["end"] = ended;
    // The span runs from the play tick to the clock's current tick.
    facts.variables["span"] = span_text(int64_t(s.clock->tick_ms()) - int64_t(v.play_tick.load()));
    if (const frontend::RfDisplay* rf = run.rf_display()) {
        report::add_rf_section(*rf, facts);
        if (const auto& f = run.receiver_facts()) {
            // The window's "RF Source" box for the tuned channel.
            const SourceBox box = running_source_box(f->status, rate);
            // Keeps what follows the first colon and the character after it. "Frequency: 474 MHz"
            // becomes "474 MHz", and text with no colon is kept whole.
            const auto after_colon = [](const std::string& t) {
                const size_t colon = t.find(':');
                return colon == std::string::npos ? t : t.substr(std::min(t.size(), colon + 2));
            };
            facts.variables["source"] = f->channel + " " + box.caption.substr(10);
            facts.variables["freq"] = after_colon(box.frequency);
            facts.variables["band"] = box.band;
        }
    }
    // An explicitly requested PCR PID wins over the one the sampler selected, which may still be
    // 0.
    const uint16_t pcr_pid =
        uint16_t(run.options().pcr_samples_pid >= 0 ? run.options().pcr_samples_pid
                                                    : s.pcr_chart.pcr_chart_pid.load());
    char pcr_text[32];
    std::snprintf(pcr_text, sizeof pcr_text, "PID 0x%X (%u)", pcr_pid, pcr_pid);
    facts.variables["pcrPID"] = pcr_text;
    report::add_stream_tables(run.tables(), program_stream_pids, facts);
    report::add_etr_section(s.etr_counters, facts);
    add_bitrate_chart(sampler, facts);
    // The samples come from the same source as the PID chosen above, so the charts and the pcrPID
    // text agree.
    add_pcr_charts(run.options().pcr_samples_pid >= 0 ? run.pcr_samples() : sampler.pcr(), pcr_pid,
                   facts);

    // Fonts and the PDF writer need a GUI application; no display is used.
    std::unique_ptr<QGuiApplication> app;
    // Static because a QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "zentrio-analyse";
    static char* argv[] = {name, nullptr};
    // An application is created only when none exists. The unique_ptr destroys it when this
    // function returns, after the PDF is written.
    if (!QCoreApplication::instance()) {
        // A platform the user set in the environment is left in place.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const QDateTime now = QDateTime::currentDateTime();
    report::RenderOptions options;
    options.date = now.toString(QStringLiteral("dd/MM/yyyy"));
    options.time = now.toString(QStringLiteral("hh:mm:ss"));
    QString message;
    if (!report::write_pdf(QString::fromStdString(path), facts, options, &message)) {
        *error = message.toStdString();
        return false;
    }
    return true;
}

}  // namespace zentrio::cli
