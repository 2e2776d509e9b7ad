#include "cli/ts_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/log_list.h"

namespace zentrio::cli {

namespace {

constexpr size_t kPacket = 188;
constexpr uint8_t kSync = 0x47;
constexpr int kLockPackets = 5;
constexpr size_t kLockSpan = (kLockPackets - 1) * kPacket + 1;  // holds five sync bytes
// A file must lock within its first megabytes to count as a transport stream.
constexpr uint64_t kProbeBytes = 4 * 1024 * 1024;
constexpr size_t kReadChunk = 1024 * 1024;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

class FileSource final : public ByteSource {
  public:
    FileSource(int fd, bool own) : fd_(fd), own_(own) {}
    ~FileSource() override {
        if (own_) ::close(fd_);
    }
    size_t read(uint8_t* out, size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, out, size);
            if (got >= 0) return size_t(got);
            if (errno == EINTR) continue;
            error_ = std::strerror(errno);
            return 0;
        }
    }
    bool failed() const override { return !error_.empty(); }
    std::string error() const override { return error_; }

  private:
    int fd_;
    bool own_;
    std::string error_;
};

// Whether a lock starts at `j`; see find_packet_start.
bool locks_at(const uint8_t* d, size_t n, size_t j, bool at_end, bool at_start) {
    for (int k = 0; k < kLockPackets; ++k) {
        const size_t b = j + size_t(k) * kPacket;
        if (at_end && b + kPacket > n) return k >= 2 || (k == 1 && at_start && j == 0);
        if (d[b] != kSync) return false;
    }
    return true;
}

}  // namespace

long find_packet_start(const uint8_t* d, size_t n, bool at_end, bool at_start) {
    const size_t need = at_end ? kPacket : kLockSpan;
    if (n < need) return -1;
    const size_t last = n - need;
    for (size_t j = 0; j <= last; ++j) {
        const void* hit = std::memchr(d + j, kSync, last + 1 - j);
        if (!hit) return -1;
        j = size_t(static_cast<const uint8_t*>(hit) - d);
        if (locks_at(d, n, j, at_end, at_start)) return long(j);
    }
    return -1;
}

std::unique_ptr<ByteSource> open_file_source(const std::string& path, std::string* error) {
    if (path == "-") return std::make_unique<FileSource>(STDIN_FILENO, false);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, true);
}

bool TsInput::open(const std::string& path, std::string* error) {
    auto source = open_file_source(path, error);
    return source && open(std::move(source), path, error);
}

bool TsInput::open(std::unique_ptr<ByteSource> source, const std::string& name,
                   std::string* error) {
    source_ = std::move(source);
    fill(kLockSpan);
    if (failed()) {
        *error = "cannot read " + name + ": " + this->error();
        return false;
    }
    if (ahead() == 0) {
        *error = name + " is empty";
        return false;
    }
    if (!search(kProbeBytes)) {
        *error = failed() ? "cannot read " + name + ": " + this->error()
                          : name + " is not an MPEG transport stream (no 188-byte packets found)";
        return false;
    }
    started_ = true;
    return true;
}

void TsInput::fill(size_t want) {
    while (ahead() < want && !at_end_) {
        const size_t chunk = std::max(kReadChunk, want - ahead());
        if (buffer_.size() - end_ < chunk) {
            // Move what is left to the front, then grow if that is not room enough.
            if (pos_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + pos_, ahead());
                end_ -= pos_;
                pos_ = 0;
            }
            if (buffer_.size() - end_ < chunk) buffer_.resize(end_ + chunk);
        }
        const size_t got = source_->read(buffer_.data() + end_, chunk);
        end_ += got;
        read_ += got;
        if (got == 0) at_end_ = true;
    }
}

void TsInput::skip(size_t count) {
    pos_ += count;
    offset_ += count;
    (started_ ? searching_ : skipped_) += count;
}

bool TsInput::search(uint64_t limit) {
    for (;;) {
        fill(kLockSpan);
        const long j =
            find_packet_start(buffer_.data() + pos_, ahead(), at_end_, !started_ && offset_ == 0);
        if (j >= 0) {
            skip(size_t(j));
            locked_ = true;
            return true;
        }
        if (at_end_) return false;
        // Keep the bytes that may still begin a lock with what is read next.
        skip(ahead() - (kLockSpan - 1));
        if (offset_ >= limit) return false;
    }
}

void TsInput::end_of_input() {
    trailing_ = searching_ + ahead();
    if (trailing_ > 0 && log_) {
        log_->add("trailing - input;" + std::to_string(offset_ - searching_) + ";" +
                  std::to_string(trailing_));
    }
    searching_ = 0;
    offset_ += ahead();
    pos_ = end_;
    done_ = true;
}

const std::vector<uint8_t>& TsInput::next_block(size_t size) {
    block_.clear();
    while (block_.size() < size && !done_) {
        if (packet_sent_ > 0) {  // the rest of a packet begun in the last block
            const size_t n = std::min(kPacket - packet_sent_, size - block_.size());
            const uint8_t* from = buffer_.data() + pos_ + packet_sent_;
            block_.insert(block_.end(), from, from + n);
            packet_sent_ += n;
            if (packet_sent_ == kPacket) {
                pos_ += kPacket;
                offset_ += kPacket;
                packet_sent_ = 0;
            }
            continue;
        }
        if (!locked_) {
            if (!search(kNoLimit)) {
                end_of_input();
                break;
            }
            ++sync_losses_;
            sync_loss_bytes_ += searching_;
            if (log_) {
                log_->add("no_sync - input;" + std::to_string(lost_at_) + ";" +
                          std::to_string(searching_));
            }
            searching_ = 0;
            continue;
        }
        fill(kPacket);
        if (ahead() < kPacket) {
            end_of_input();
            break;
        }
        if (buffer_[pos_] != kSync) {
            locked_ = false;
            lost_at_ = offset_;
            continue;
        }
        // A run of whole packets that keep the lock, as far as the block has room.
        const size_t room = size - block_.size();
        size_t run = kPacket;
        while (run < room && run + kPacket <= ahead() && buffer_[pos_ + run] == kSync)
            run += kPacket;
        const size_t n = std::min(run, room);
        const uint8_t* from = buffer_.data() + pos_;
        block_.insert(block_.end(), from, from + n);
        const size_t whole = n / kPacket * kPacket;
        pos_ += whole;
        offset_ += whole;
        packet_sent_ = n - whole;
    }
    return block_;
}

}  // namespace zentrio::cli
