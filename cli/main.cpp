// zentrio-analyse: the analysis core without a window, for files, pipes and CI.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/analysis_run.h"
#ifdef ZENTRIO_WITH_REPORT
#include <QDateTime>

#include "cli/pdf_report.h"
#endif
#include "cli/report.h"
#include "cli/tree_json.h"
#include "present/epg/epg_store.h"
#include "present/text/dvb_text.h"
#include "present/tree/tables_view.h"

namespace {

// The help text names every option the loop in analyse() accepts; it goes to stdout for -h or
// --help, and to stderr, after the message, for an unknown option or when no input was given.
const char* kUsage =
    "Usage: zentrio-analyse [options] FILE|-\n"
    "       zentrio-analyse [options] --source emulator:PLAN#CHANNEL [--duration S]\n"
    "Analyses an MPEG transport stream and prints a report.\n"
    "\n"
    "  --json              print the report as JSON\n"
    "  --transfer BYTES    bytes per USB transfer, simulated for a file\n"
    "                      (default 1048576); live, sized by the stream's\n"
    "                      rate unless given\n"
    "  --rate BIT/S        nominal rate for streams without PCR\n"
    "  --realtime          feed the input at its own rate instead of full speed\n"
    "  --pcr-samples PID   write the PCR accuracy samples of PID as CSV\n"
    "  --pcr-csv FILE      where --pcr-samples writes (default pcr-PID.csv)\n"
    "  --source emulator:PLAN#CHANNEL\n"
    "                      analyse the emulated receiver tuned to CHANNEL of the\n"
    "                      channel plan PLAN, live, instead of a file\n"
    "  --duration S        seconds of a live run (default 10)\n"
    "  --tree              print the tables tree instead of the report\n"
    "                      (with --json: as JSON, each field with its byte range)\n"
    "  --epg-csv FILE      write each service's guide as CSV to FILE with\n"
    "                      -SERVICE_ID put before its extension\n"
    "  --forward udp://ADDRESS:PORT\n"
    "                      send the stream, seven packets a datagram, to that\n"
    "                      IPv4 address as it is analysed (a file is then fed\n"
    "                      at its own rate, as with --realtime)\n"
    "  --record FILE       write the stream to FILE as it is analysed\n"
    "  --report FILE.pdf   also write the measurement report as PDF\n"
    "  -h, --help          this text\n";

// Exit status 2 marks a wrong command line, apart from 1 for a failed run. std::exit leaves at
// once, so the caller gets nothing back.
[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "zentrio-analyse: %s\n", message.c_str());
    std::exit(2);
}

// Bounds of the numeric options: whatever is outside is refused, so that no
// conversion can overflow.
constexpr long long kMinTransfer = 188;
constexpr long long kMaxTransfer = 4'194'304;
constexpr double kMinRate = 1e3;
constexpr double kMaxRate = 1e10;
constexpr double kMaxDuration = 31'536'000;  // a year of seconds
constexpr long long kMinPcrPid = 1;
constexpr long long kMaxPcrPid = 8190;

// A whole number, decimal or 0x hexadecimal, within [min, max].
long long whole_number(const std::string& option, const char* s, long long min, long long max,
                       const std::string& what) {
    // "0x" or "0X" counts as a prefix only when digits follow it. "0x" alone is then parsed as
    // decimal, stops at the 'x' and is refused. "0x1FF" gives 511.
    const std::string_view text(s);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    long long v = 0;
    // std::from_chars takes no leading '+' and no spaces, so "+5" or " 5" is refused. A leading
    // '-' is parsed, but the minimum refuses the result.
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
    // The whole text must be used up: "12abc" stops at 'a' and is refused. An out-of-range value
    // sets ec, so nothing too big for long long gets through.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || v < min ||
        v > max) {
        // The message states the range, e.g. "--transfer needs a number of bytes from 188 to
        // 4194304".
        usage_error(option + " needs " + what + " from " + std::to_string(min) + " to " +
                    std::to_string(max));
    }
    return v;
}

// A finite number within [min, max]; above min instead when `min_excluded`.
double bounded_number(const std::string& option, const char* s, double min, double max,
                      bool min_excluded, const std::string& what) {
    char* end = nullptr;
    // errno is cleared first so that an ERANGE left over from an earlier call is not taken for an
    // overflow of this one.
    errno = 0;
    const double v = std::strtod(s, &end);
    // The test is written negated so that a NaN, which fails every comparison, counts as too low.
    // With min 0 excluded, as for --duration, "0" is refused and "0.5" is kept.
    const bool low = min_excluded ? !(v > min) : !(v >= min);
    // The checks catch no digits at all (end == s), trailing text, overflow or underflow (ERANGE),
    // infinities and values out of range.
    if (end == s || *end != '\0' || errno == ERANGE || !std::isfinite(v) || low || v > max) {
        char range[96];
        // The format matches min_excluded. For --duration the message ends " above 0 and at most
        // 31536000".
        std::snprintf(range, sizeof range,
                      min_excluded ? " above %.0f and at most %.0f" : " from %.0f to %.0f", min,
                      max);
        usage_error(option + " needs " + what + range);
    }
    return v;
}

// The chart's time of day (hour 0, minutes, seconds, ms) from days.
std::string sample_time(double days) {
    // Days become milliseconds rounded to the nearest one. 0.5 days is 43,200,000 ms and prints
    // "12:00:00.000". Hours are not wrapped, so 1.5 days prints "36:00:00.000".
    const auto ms = static_cast<long long>(days * 86'400'000.0 + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", ms / 3'600'000, ms / 60'000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return buf;
}

bool write_pcr_csv(const std::string& path, const std::vector<zentrio::pcr_data>& samples) {
    // Binary mode keeps the explicit "\r\n" endings as they are on every platform. trunc replaces
    // any earlier file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "time,accuracy_ns\r\n";
    for (const auto& d : samples) out << sample_time(d.time) << ',' << d.accuracy_ns << "\r\n";
    out.close();  // a full disk shows only when the last bytes go out
    // The stream state covers the open, each write and the close. Any failure among them turns
    // into false.
    return bool(out);
}

// "guide.csv" and 28 give "guide-28.csv".
std::string epg_csv_path(const std::string& file, uint16_t service_id) {
    // The suffix goes before the extension only when the last dot lies in the file name itself and
    // is not its first character. "dir/.guide" gives "dir/.guide-28", and "a.b/guide" gives
    // "a.b/guide-28".
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                          ? dot
                          : file.size();
    return file.substr(0, at) + "-" + std::to_string(service_id) + file.substr(at);
}

bool write_epg_csv(const std::string& file, const zentrio::EpgStore& epg) {
    // Each service gets its own file, truncated on open. The loop stops at the first file that
    // cannot be written, and the files written before it stay.
    for (const uint16_t id : epg.service_ids()) {
        const auto bytes = zentrio::epg_csv_export(zentrio::schedule_rows(*epg.find(id)));
        const std::string path = epg_csv_path(file, id);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        // The check follows close(), so a write error that shows only when the buffer is flushed
        // is still reported.
        if (!out) {
            std::fprintf(stderr, "zentrio-analyse: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

nlohmann::ordered_json event_json(const zentrio::EpgRow& row, bool with_section) {
    // Keys are inserted in the order shown, and ordered_json keeps that order in the output.
    nlohmann::ordered_json j = {
        {"start", row.start}, {"duration", row.duration}, {"event", row.event}};
    // Only schedule rows carry their section; present and following are called with false.
    if (with_section) j["section"] = row.section;
    return j;
}

// Present and following are null until their section was seen.
nlohmann::ordered_json epg_json(const zentrio::EpgStore& epg) {
    // Starting from an explicit object means a guide with no services prints {} rather than null.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const uint16_t id : epg.service_ids()) {
        const zentrio::EitMyRec& rec = *epg.find(id);
        nlohmann::ordered_json j;
        // A present or following line is split into start, duration and event before it is
        // written. An empty line becomes JSON null.
        j["present"] = rec.present.empty()
                           ? nlohmann::ordered_json()
                           : event_json(zentrio::split_present_line(rec.present), false);
        j["following"] = rec.following.empty()
                             ? nlohmann::ordered_json()
                             : event_json(zentrio::split_present_line(rec.following), false);
        j["schedule"] = nlohmann::ordered_json::array();
        for (const auto& row : zentrio::schedule_rows(rec))
            j["schedule"].push_back(event_json(row, true));
        // The service id is the key as a decimal string, because JSON object keys are strings.
        out[std::to_string(id)] = std::move(j);
    }
    return out;
}

nlohmann::ordered_json outputs_json(const zentrio::cli::OutputOptions& o,
                                    const zentrio::cli::OutputFacts& f) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (!o.forward_url.empty())
        j["forward"] = {{"url", o.forward_url}, {"datagrams", f.datagrams}, {"refused", f.refused}};
    if (!o.record_path.empty())
        j["record"] = {
            {"file", o.record_path},
            {"bytes", f.recorded_bytes},
            {"stopped", f.record_failed.empty() ? nlohmann::ordered_json()
                                                : nlohmann::ordered_json(f.record_failed)}};
    return j;
}

std::string outputs_text(const zentrio::cli::OutputOptions& o, const zentrio::cli::OutputFacts& f) {
    // The section starts with a blank line so that it stands apart from the report printed just
    // before it.
    std::string out = "\nOutputs\n";
    if (!o.forward_url.empty())
        out += "Forwarded to " + o.forward_url + ": " + std::to_string(f.datagrams) +
               " datagrams, " + std::to_string(f.refused) + " refused\n";
    if (!o.record_path.empty()) {
        out += "Recorded to " + o.record_path + ": " + std::to_string(f.recorded_bytes) + " bytes";
        out += f.record_failed.empty() ? "\n" : ", stopped: " + f.record_failed + "\n";
    }
    return out;
}

// 0 once the report reached stdout whole: a report lost to a full disk is
// a failed run, not a success.
int report_written() {
    // The flush pushes out any buffered bytes first, so that a write error is seen in the stream
    // state before it is checked.
    std::cout.flush();
    if (std::cout) return 0;
    std::fputs("zentrio-analyse: cannot write the report to the standard output\n", stderr);
    return 1;
}

int analyse(int argc, char** argv) {
    zentrio::cli::RunOptions options;
    bool json = false;
    bool tree = false;
    std::string pcr_csv;
    std::string epg_csv;
    std::string pdf_report;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // next() moves i past the value it returns, so the value is never read again as an option
        // or an input. It exits with status 2 when the option is the last argument.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) usage_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--json") {
            json = true;
        } else if (a == "--transfer") {
            options.transfer_bytes =
                size_t(whole_number(a, next(), kMinTransfer, kMaxTransfer, "a number of bytes"));
            options.transfer_given = true;
        } else if (a == "--rate") {
            options.nominal_bps =
                bounded_number(a, next(), kMinRate, kMaxRate, false, "a rate in bit/s");
        } else if (a == "--realtime") {
            options.realtime = true;
        } else if (a == "--pcr-samples") {
            options.pcr_samples_pid = int(whole_number(a, next(), kMinPcrPid, kMaxPcrPid, "a PID"));
        } else if (a == "--pcr-csv") {
            pcr_csv = next();
        } else if (a == "--source") {
            options.receiver = next();
        } else if (a == "--duration") {
            options.duration_s =
                bounded_number(a, next(), 0, kMaxDuration, true, "a number of seconds");
        } else if (a == "--tree") {
            tree = true;
        } else if (a == "--epg-csv") {
            epg_csv = next();
            if (epg_csv.empty()) usage_error("--epg-csv needs a file name");
        } else if (a == "--forward") {
            options.outputs.forward_url = next();
            std::string address;
            uint16_t port = 0;
            // The parsed address and port are not kept here. The call only checks that the URL is
            // well formed before the run starts.
            if (!zentrio::cli::parse_forward_url(options.outputs.forward_url, &address, &port))
                usage_error(
                    "--forward needs udp://ADDRESS:PORT with a dotted IPv4 address and "
                    "a port from 1 to 65535");
        } else if (a == "--record") {
            options.outputs.record_path = next();
            if (options.outputs.record_path.empty()) usage_error("--record needs a file name");
        } else if (a == "--report") {
            pdf_report = next();
            if (pdf_report.empty()) usage_error("--report needs a file name");
#ifndef ZENTRIO_WITH_REPORT
            // In a build without the report, --report is refused only after its value is read, so
            // a missing value is reported first.
            usage_error("this build writes no PDF reports (built without Qt)");
#endif
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "zentrio-analyse: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else if (options.source.empty()) {
            options.source = a;
        } else {
            usage_error("more than one input given");
        }
    }
    if (!options.receiver.empty()) {
        if (!options.source.empty()) usage_error("give either an input file or --source");
        // The receiver string is copied into source, so every message that names options.source
        // names the receiver.
        options.source = options.receiver;
    } else if (options.source.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // This check comes after the loop, so --pcr-csv may appear before or after --pcr-samples.
    if (!pcr_csv.empty() && options.pcr_samples_pid < 0)
        usage_error("--pcr-csv needs --pcr-samples");
    // Datagrams at the speed of a disk read would be lost by any receiver.
    if (!options.outputs.forward_url.empty() && options.receiver.empty()) options.realtime = true;

    zentrio::DvbTextState text_state;
    // The lambda keeps a reference to text_state. text_state is declared before run and outlives
    // it, and every call to the decoder shares that one state.
    options.decode_text = [&text_state](const uint8_t* bytes, size_t length) {
        return zentrio::DecodeDvbText(bytes, length, true, text_state);
    };
#ifdef ZENTRIO_WITH_REPORT
    zentrio::cli::ReportSampler sampler;
    zentrio::cli::AnalysisRun* sampled = nullptr;
    if (!pdf_report.empty()) {
        // The lambda captures sampled by reference and reads it only when it is called. By then
        // sampled points to run, since it is set just after run is built and before any transfer.
        options.on_transfer = [&] { sampler.sample(*sampled); };
        // The spectrum is read only for the PDF, which draws it.
        options.read_spectrum = true;
    }
    const auto wall_time = [] {
        return QDateTime::currentDateTime()
            .toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
            .toStdString();
    };
    // The start time is taken before the run and the end time after it; both go into the PDF.
    const std::string started = wall_time();
#endif
    zentrio::cli::AnalysisRun run(options);
#ifdef ZENTRIO_WITH_REPORT
    sampled = &run;
#endif
    // The tree and guide as the window would hold them after the whole input.
    zentrio::EpgStore epg;
    // The view and the guide live in this frame and are filled through the tree update. After the
    // run they hold what a window would show after the whole input.
    zentrio::TablesView view(run.tables(), epg);
    run.set_tree_update([&view](uint16_t pid) { view.HandleTablePid(pid); });
    std::string error;
    // A run that fails prints its message and exits with status 1, before any CSV, PDF or report
    // is written.
    if (!(run.is_live() ? run.run_receiver(&error) : run.run(&error))) {
        std::fprintf(stderr, "zentrio-analyse: %s\n", error.c_str());
        return 1;
    }
    // A file cut short while it was read still counts as a success here; the warning names the
    // size up to which it was analysed.
    if (const auto size = run.shrank_to())
        std::fprintf(stderr,
                     "zentrio-analyse: warning: %s was cut short to %llu bytes while it was read; "
                     "analysed up to there\n",
                     options.source.c_str(), static_cast<unsigned long long>(*size));
    if (options.pcr_samples_pid >= 0) {
        // Without --pcr-csv the name comes from the PID: --pcr-samples 256 writes pcr-256.csv.
        if (pcr_csv.empty()) pcr_csv = "pcr-" + std::to_string(options.pcr_samples_pid) + ".csv";
        if (!write_pcr_csv(pcr_csv, run.pcr_samples())) {
            std::fprintf(stderr, "zentrio-analyse: cannot write %s\n", pcr_csv.c_str());
            return 1;
        }
    }
    if (!epg_csv.empty() && !write_epg_csv(epg_csv, epg)) return 1;
#ifdef ZENTRIO_WITH_REPORT
    if (!pdf_report.empty() &&
        !zentrio::cli::write_pdf_report(run, sampler, pdf_report, started, wall_time(), &error)) {
        std::fprintf(stderr, "zentrio-analyse: cannot write %s: %s\n", pdf_report.c_str(),
                     error.c_str());
        return 1;
    }
#endif
    // A recording cut short by a write error fails the run, after the report.
    const zentrio::cli::OutputFacts outputs = run.output_facts();
    // Only a recording that stopped fails the run. Datagrams refused while forwarding are reported
    // but leave the exit status alone.
    const bool outputs_ok = !run.has_outputs() || outputs.record_failed.empty();
    if (!outputs_ok)
        std::fprintf(stderr, "zentrio-analyse: the recording to %s stopped: %s; %llu bytes kept\n",
                     options.outputs.record_path.c_str(), outputs.record_failed.c_str(),
                     static_cast<unsigned long long>(outputs.recorded_bytes));
    if (tree && json) {
        // The replace handler swaps bytes that are not valid UTF-8 for a replacement character, so
        // dump() does not throw on them.
        std::cout << zentrio::cli::tree_json(view.tree())
                         .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
        const int written = report_written();
        // A failed recording gives status 1 even when the tree was written; otherwise the status
        // tells whether stdout took it.
        return outputs_ok ? written : 1;
    }
    if (tree) {
        std::cout << zentrio::TreeText(view.tree());
        const int written = report_written();
        return outputs_ok ? written : 1;
    }
    auto report = zentrio::cli::build_report(run);
    // The guide and the outputs are added to the report object before it is printed, so the JSON
    // and the text report show the same data.
    report["epg"] = epg_json(epg);
    if (run.has_outputs()) report["outputs"] = outputs_json(options.outputs, outputs);
    if (json) {
        // Text is made valid UTF-8 where it enters; this only guards the output.
        std::cout << report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        std::cout << zentrio::cli::format_text_report(report);
        if (run.has_outputs()) std::cout << outputs_text(options.outputs, outputs);
    }
    const int written = report_written();
    // Exit status 1 if the recording stopped or stdout failed, otherwise 0.
    return outputs_ok ? written : 1;
}

}  // namespace

// Any exception that escapes the analysis ends the program with status 1 and a one-line message.
// std::bad_alloc is caught before std::exception, so running out of memory gets its own message.
int main(int argc, char** argv) {
    try {
        return analyse(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("zentrio-analyse: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zentrio-analyse: %s\n", e.what());
    } catch (...) {
        std::fputs("zentrio-analyse: unexpected error\n", stderr);
    }
    return 1;
}
