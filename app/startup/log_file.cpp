/*
 * Writes the diagnostic log through a file descriptor, one write per line. Opening shifts earlier
 * files up a numbered series before creating an empty file. append reopens the same way once the
 * bytes written reach the limit.
 */
#include "app/startup/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/fd_write.h"

namespace zentrio {

namespace {

// O_TRUNC empties a file that could not be moved aside, and O_APPEND puts every write at the end.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC;
constexpr mode_t kFileMode = 0644;

// Earlier files kept beside the current one: ".1" the latest, ".5" the oldest.
constexpr int kKeptFiles = 5;

int open_fresh(const std::string& path) {
    // Earlier sessions move up one place; the oldest drops off.
    std::error_code ec;
    // With five kept files, .4 becomes .5 (replacing it), .3 becomes .4, and so on down to .1
    // becoming .2; then the current file becomes .1.
    for (int i = kKeptFiles - 1; i >= 1; --i) {
        const std::string from = path + "." + std::to_string(i);
        if (std::filesystem::exists(from, ec))
            std::filesystem::rename(from, path + "." + std::to_string(i + 1), ec);
    }
    if (std::filesystem::exists(path, ec)) std::filesystem::rename(path, path + ".1", ec);
    return ::open(path.c_str(), kOpenFlags, kFileMode);
}

}  // namespace

std::string log_file_path(const std::string& folder) {
    return folder + kProductWord + ".log";
}

std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string* error,
                                       uint64_t limit) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    const int fd = open_fresh(path);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<LogFile>(new LogFile(path, fd, limit));
}

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

void LogFile::rotate() {
    ::close(fd_);
    fd_ = open_fresh(path_);
    written_ = 0;
}

void LogFile::append(const std::string& line) {
    if (fd_ < 0) return;
    // The limit is checked before writing, so a file can pass it by the last line written.
    if (written_ >= limit_) rotate();
    // Rotation can fail to reopen; every later line is then dropped.
    if (fd_ < 0) return;
    // One write per line: what reached the kernel survives a crash.
    std::string out = line;
    out += "\r\n";
    if (write_all(fd_, out.data(), out.size())) written_ += out.size();
}

}  // namespace zentrio
