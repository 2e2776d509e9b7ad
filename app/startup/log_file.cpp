#include "app/startup/log_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zentrio {

std::string log_file_path(const std::string& user_folder) {
    return user_folder + kProductWord + ".log";
}

bool write_log_file(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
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
