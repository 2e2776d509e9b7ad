// Runs a shell command line for the command-line tests and keeps its standard output
// and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zentrio::test {

struct CommandResult {
    int exit_code = -1;
    std::string out;
};

inline CommandResult run_command(const std::string& cmd) {
    CommandResult r;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    const int status = pclose(f);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// zentrio-analyse with these arguments, its error output dropped.
inline CommandResult run_cli(const std::string& args) {
    return run_command(std::string(ZENTRIO_BINARY_DIR) + "/cli/zentrio-analyse " + args +
                       " 2>/dev/null");
}

}  // namespace zentrio::test
