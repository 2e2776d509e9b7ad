/*
 * Reads an MPEG transport stream from a file or standard input and cuts it into blocks of 188-byte
 * packets. Owned regular files are memory-mapped and followed as they grow or shrink; anything
 * else is read in chunks into a buffer. open() requires a sync lock within the first 4 MiB.
 * next_block() then hands out packet runs and searches again after a lost sync byte, recording
 * skipped bytes as gaps and log entries. pos_ indexes data_, while offset_ counts input bytes
 * passed.
 */
#include "cli/ts_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/bus_fault_guard.h"
#include "core/log_list.h"
#include "core/packet_offsets.h"

namespace zentrio::cli {

namespace {

constexpr size_t kPacket = 188;
constexpr uint8_t kSync = 0x47;
constexpr int kLockPackets = 5;
// 4 * 188 + 1 = 753 bytes, which covers sync bytes at j, j+188, ..., j+752.
constexpr size_t kLockSpan = (kLockPackets - 1) * kPacket + 1;  // holds five sync bytes
// A file must lock within its first megabytes to count as a transport stream.
constexpr uint64_t kProbeBytes = 4 * 1024 * 1024;
constexpr size_t kReadChunk = 1024 * 1024;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

class FileSource final : public ByteSource {
  public:
    FileSource(int fd, bool own) : fd_(fd), own_(own) {
        struct stat st {};
        // Standard input, other non-regular files and empty files are never mapped.
        if (!own_ || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
        map(size_t(st.st_size));  // else read() serves it
    }
    ~FileSource() override {
        guard_.reset();
        if (map_) ::munmap(const_cast<uint8_t*>(map_), map_size_);
        if (own_) ::close(fd_);
    }
    const uint8_t* view(size_t* size) override {
        *size = map_size_;
        return map_;
    }
    int fd() const override { return map_ ? fd_ : -1; }
    bool pages_movable() const override { return map_ != nullptr; }
    const uint8_t* follow(size_t* size) override {
        struct stat st {};
        *size = map_size_;
        if (!map_ || ::fstat(fd_, &st) != 0) return map_;
        // A shrunk file is reported at its new size while the larger mapping stays in place.
        const auto now = size_t(std::max<off_t>(st.st_size, 0));
        if (now > map_size_) map(now);  // on failure the old view stays
        *size = std::min(now, map_size_);
        return map_;
    }
    uint64_t cut_pages() const override { return cut_pages_ + (guard_ ? guard_->faults() : 0); }
    size_t read(uint8_t* out, size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, out, size);
            // Returns 0 both at end of input and on a read error; failed() tells the two apart.
            if (got >= 0) return size_t(got);
            if (errno == EINTR) continue;
            error_ = std::strerror(errno);
            return 0;
        }
    }
    bool failed() const override { return !error_.empty(); }
    std::string error() const override { return error_; }

  private:
    // Maps the first `size` bytes in place of the view there was.
    void map(size_t size) {
        // The new mapping is made before the old one is removed, so a failed mmap leaves the
        // earlier view in use.
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (p == MAP_FAILED) return;
        (void)::madvise(p, size, MADV_SEQUENTIAL);
        if (map_) {
            // Faults of the view being replaced are added to cut_pages_ before its guard is
            // dropped.
            cut_pages_ += guard_->faults();
            guard_.reset();
            ::munmap(const_cast<uint8_t*>(map_), map_size_);
        }
        map_ = static_cast<const uint8_t*>(p);
        map_size_ = size;
        // Another program may cut the file short under the mapping.
        guard_ = std::make_unique<BusFaultGuard>(p, size, PROT_READ);
    }

    int fd_;
    bool own_;
    std::string error_;
    const uint8_t* map_ = nullptr;
    size_t map_size_ = 0;
    std::unique_ptr<BusFaultGuard> guard_;
    uint64_t cut_pages_ = 0;  // of views that were replaced
};

// Whether a lock starts at `j`; see find_packet_start.
bool locks_at(const uint8_t* d, size_t n, size_t j, bool at_end, bool at_start) {
    for (int k = 0; k < kLockPackets; ++k) {
        const size_t b = j + size_t(k) * kPacket;
        // Near the end, fewer than five packets fit. The lock then holds if at least two sync
        // bytes matched, or one when j is 0 at the input's start. With n = 400 and j = 0, sync
        // bytes at 0 and 188 pass, and k = 2 stops because 376 + 188 > 400.
        if (at_end && b + kPacket > n) return k >= 2 || (k == 1 && at_start && j == 0);
        if (d[b] != kSync) return false;
    }
    return true;
}

}  // namespace

long find_packet_start(const uint8_t* d, size_t n, bool at_end, bool at_start) {
    // At the end, a single packet's room is enough to try; otherwise a full five-packet span must
    // be present. A result of -1 lets the caller read more or give up.
    const size_t need = at_end ? kPacket : kLockSpan;
    if (n < need) return -1;
    const size_t last = n - need;
    for (size_t j = 0; j <= last; ++j) {
        // memchr jumps to the next sync byte; the loop's ++j then resumes just after a failed
        // candidate.
        const void* hit = std::memchr(d + j, kSync, last + 1 - j);
        if (!hit) return -1;
        j = size_t(static_cast<const uint8_t*>(hit) - d);
        if (locks_at(d, n, j, at_end, at_start)) return long(j);
    }
    return -1;
}

std::unique_ptr<ByteSource> open_file_source(const std::string& path, std::string* error) {
    // Standard input is not owned, so it is never closed.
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
    size_t size = 0;
    // A mapped source exposes the whole file at once, so all of it counts as read.
    if (const uint8_t* view = source_->view(&size); view && size > 0) {
        data_ = view;
        end_ = read_ = size;
        mapped_ = true;
    }
    fill(kLockSpan);
    if (failed()) {
        *error = "cannot read " + name + ": " + this->error();
        return false;
    }
    if (ahead() == 0) {
        *error = name + " is empty";
        return false;
    }
    // Only the first 4 MiB are searched before the input is rejected.
    if (!search(kProbeBytes)) {
        *error = failed() ? "cannot read " + name + ": " + this->error()
                          : name + " is not an MPEG transport stream (no 188-byte packets found)";
        return false;
    }
    started_ = true;
    // Bytes skipped before the first lock become a gap at packet 0.
    note_gap(skipped_);
    return true;
}

std::string TsInput::error() const {
    if (cut_below_)
        return "the file was cut short to " + std::to_string(shrank_to_) +
               " bytes while it was read, below the " + std::to_string(handed_on_) +
               " bytes already analysed";
    return source_ ? source_->error() : std::string();
}

bool TsInput::follow_file() {
    size_t size = 0;
    if (const uint8_t* view = source_->follow(&size)) {
        // Bytes placed earlier stay in use while the file has not grown past them.
        if (placed_ && size <= placed_size_) {
            data_ = placed_;
        } else {
            data_ = view;  // the file grew past the placed bytes
            placed_ = nullptr;
        }
    }
    if (size >= end_) {
        if (!at_end_) end_ = read_ = size;
        return true;
    }
    // Cut short: the input ends at the new size, if what was handed on is
    // still there, the packet begun in the last block included.
    shrank_ = true;
    shrank_to_ = size;
    at_end_ = true;
    // A packet half-sent in the last block must remain whole. With pos_ at 1000 and 50 bytes of
    // that packet sent, a file cut to 1100 is below 1188, so the input ends with an error.
    const size_t kept = packet_sent_ > 0 ? pos_ + kPacket : pos_;
    if (size >= kept) {
        end_ = read_ = size;
        return true;
    }
    cut_below_ = true;
    handed_on_ = offset_ + packet_sent_;
    done_ = true;
    return false;
}

void TsInput::note_gap(uint64_t bytes) {
    if (!offsets_ || bytes == 0) return;
    // Every byte before here was handed on in whole packets or skipped.
    const uint64_t handed = offset_ - skipped_ - sync_loss_bytes_ - searching_;
    offsets_->add_gap(int64_t(handed / kPacket), int64_t(bytes));
}

void TsInput::fill(size_t want) {
    if (mapped_) {
        if (ahead() >= want || at_end_) return;
        const size_t before = end_;
        // Mapped input is never read. It only grows when the file does, and no growth marks the
        // end.
        if (follow_file() && end_ <= before) at_end_ = true;
        return;
    }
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
            // data_ is reset after a possible reallocation and after compacting, because pos_ now
            // counts from the buffer's start.
            data_ = buffer_.data();
        }
        const size_t got = source_->read(buffer_.data() + end_, chunk);
        end_ += got;
        read_ += got;
        // A read error also returns 0 and so ends the input here.
        if (got == 0) at_end_ = true;
    }
}

void TsInput::skip(size_t count) {
    // Before the first lock, skipped bytes count as lead-in (skipped_); afterwards they count as
    // bytes searched after a sync loss (searching_).
    pos_ += count;
    offset_ += count;
    (started_ ? searching_ : skipped_) += count;
}

bool TsInput::search(uint64_t limit) {
    for (;;) {
        fill(kLockSpan);
        const long j = find_packet_start(data_ + pos_, ahead(), at_end_, !started_ && offset_ == 0);
        if (j >= 0) {
            skip(size_t(j));
            locked_ = true;
            return true;
        }
        // Otherwise all but the last 752 bytes are dropped, since a lock may still start among
        // them. fill() left at least 753 bytes, so each pass moves forward.
        if (at_end_) return false;
        // Keep the bytes that may still begin a lock with what is read next.
        skip(ahead() - (kLockSpan - 1));
        if (offset_ >= limit) return false;
    }
}

void TsInput::end_of_input() {
    // Bytes from a search that never relocked count as trailing, together with the unread tail.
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

void TsInput::put(size_t from, size_t n) {
    // A mapped input's pieces that follow on are shown where they lie.
    if (mapped_ && !gathered_ && (run_size_ == 0 || run_from_ + run_size_ == from)) {
        if (run_size_ == 0) run_from_ = from;
        run_size_ += n;
        return;
    }
    // The first piece that does not follow on copies the run so far into block_, and every later
    // piece is appended. Unmapped input always takes this path.
    if (!gathered_) {
        block_.assign(data_ + run_from_, data_ + run_from_ + run_size_);
        gathered_ = true;
    }
    block_.insert(block_.end(), data_ + from, data_ + from + n);
}

InputBlock TsInput::next_block(size_t size) {
    block_.clear();
    // Each block first checks whether the mapped file grew or was cut.
    if (mapped_ && !done_) follow_file();
    run_from_ = run_size_ = 0;
    gathered_ = false;
    const auto made = [this] { return gathered_ ? block_.size() : run_size_; };
    while (made() < size && !done_) {
        if (packet_sent_ > 0) {  // the rest of a packet begun in the last block
            const size_t n = std::min(kPacket - packet_sent_, size - made());
            put(pos_ + packet_sent_, n);
            packet_sent_ += n;
            if (packet_sent_ == kPacket) {
                pos_ += kPacket;
                offset_ += kPacket;
                packet_sent_ = 0;
            }
            continue;
        }
        if (!locked_) {
            // After a sync loss the search has no limit; if it fails, the input ends.
            if (!search(kNoLimit)) {
                end_of_input();
                break;
            }
            ++sync_losses_;
            note_gap(searching_);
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
        // A missing sync byte where a packet should start drops the lock and records the offset
        // for the log.
        if (data_[pos_] != kSync) {
            locked_ = false;
            lost_at_ = offset_;
            continue;
        }
        // A run of whole packets that keep the lock, as far as the block has room.
        const size_t room = size - made();
        // With room 1000, the run grows to 1128 bytes (six packets). n is then 1000: 940 bytes
        // leave as five whole packets, and packet_sent_ keeps 60 for the next block.
        size_t run = kPacket;
        while (run < room && run + kPacket <= ahead() && data_[pos_ + run] == kSync) run += kPacket;
        const size_t n = std::min(run, room);
        put(pos_, n);
        const size_t whole = n / kPacket * kPacket;
        pos_ += whole;
        offset_ += whole;
        packet_sent_ = n - whole;
    }
    // A gathered block has no single input offset, so it reports -1.
    if (gathered_) return {block_.data(), block_.size(), -1};
    // The input offset of a mapped byte is its index.
    return {data_ + run_from_, run_size_, run_size_ > 0 ? int64_t(run_from_) : -1};
}

}  // namespace zentrio::cli
