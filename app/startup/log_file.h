#pragma once
// The diagnostic log file: each line is appended the moment it is logged
// (UTF-8, CR LF line ends), so a crash loses nothing. Each start begins a
// new file; the previous one is kept beside it with ".1" added, and so is
// a file that grows past its size limit.
#include <cstdint>
#include <memory>
#include <string>

namespace zentrio {

inline constexpr const char* kProductWord = "Zentrio";

// folder + "Zentrio.log"; the folder ends in a delimiter.
std::string log_file_path(const std::string& folder);

class LogFile {
  public:
    static constexpr uint64_t kDefaultLimit = uint64_t{64} << 20;

    // Creates the folder when missing; null with a message when the file
    // cannot be opened.
    static std::unique_ptr<LogFile> open(const std::string& path, std::string* error = nullptr,
                                         uint64_t limit = kDefaultLimit);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // One line; the caller serialises calls (the log list's lock).
    void append(const std::string& line);

  private:
    LogFile(std::string path, int fd, uint64_t limit)
        : path_(std::move(path)), fd_(fd), limit_(limit) {}
    void rotate();

    std::string path_;
    int fd_;
    uint64_t limit_;
    uint64_t written_ = 0;
};

}  // namespace zentrio
