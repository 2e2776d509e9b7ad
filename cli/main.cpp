// zentrio-analyse: the analysis core without a window, for files, pipes and CI.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/analysis_run.h"
#include "cli/report.h"

namespace {

const char* kUsage =
    "Usage: zentrio-analyse [options] FILE|-\n"
    "Analyses an MPEG transport stream and prints a report.\n"
    "\n"
    "  --json            print the report as JSON\n"
    "  --transfer BYTES  bytes per simulated USB transfer (default 1048576)\n"
    "  --rate BIT/S      nominal rate for streams without PCR\n"
    "  -h, --help        this text\n";

bool parse_number(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end && *end == '\0' && end != s && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
    zentrio::cli::RunOptions options;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](double& out) {
            if (i + 1 >= argc || !parse_number(argv[i + 1], out)) {
                std::fprintf(stderr, "zentrio-analyse: %s needs a positive number\n", a.c_str());
                std::exit(2);
            }
            ++i;
        };
        if (a == "--json") {
            json = true;
        } else if (a == "--transfer") {
            double v;
            value(v);
            options.transfer_bytes = size_t(v);
        } else if (a == "--rate") {
            value(options.nominal_bps);
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "zentrio-analyse: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else if (options.source.empty()) {
            options.source = a;
        } else {
            std::fprintf(stderr, "zentrio-analyse: more than one input given\n");
            return 2;
        }
    }
    if (options.source.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    zentrio::cli::AnalysisRun run(options);
    std::string error;
    if (!run.run(&error)) {
        std::fprintf(stderr, "zentrio-analyse: %s\n", error.c_str());
        return 1;
    }
    const auto report = zentrio::cli::build_report(run);
    if (json) {
        std::cout << report.dump(2) << '\n';
    } else {
        std::cout << zentrio::cli::format_text_report(report);
    }
    return 0;
}
