#include "app/startup/log_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/log_list.h"

namespace zentrio {

std::string log_file_path(const std::string& user_folder) {
    return user_folder + kProductWord + ".log";
}

bool write_log_file(const std::string& path, const LogList& log, std::string* error) {
    uint64_t dropped = 0;
    std::vector<std::string> lines = log.snapshot(&dropped);
    if (dropped > 0) lines.insert(lines.begin(), "Log_Dropped=" + std::to_string(dropped));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    for (const std::string& line : lines) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.write("\r\n", 2);
    }
    out.close();
    if (!out) {
        if (error) *error = path + ": write failed";
        return false;
    }
    return true;
}

}  // namespace zentrio
