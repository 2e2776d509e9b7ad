#include "app/startup/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zentrio {

namespace {

constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC;
constexpr mode_t kFileMode = 0644;

int open_fresh(const std::string& path) {
    // The previous file stays as ".1" (replacing an older one).
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) std::filesystem::rename(path, path + ".1", ec);
    return ::open(path.c_str(), kOpenFlags, kFileMode);
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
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
    if (written_ >= limit_) rotate();
    if (fd_ < 0) return;
    // One write per line: what reached the kernel survives a crash.
    std::string out = line;
    out += "\r\n";
    if (write_all(fd_, out.data(), out.size())) written_ += out.size();
}

}  // namespace zentrio
