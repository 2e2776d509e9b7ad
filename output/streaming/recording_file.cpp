/*
 * Writes the stream to a file through a ring buffer that write() fills and a writer thread
 * empties. write() advances head_, and the writer advances tail_ and written_. Release stores
 * paired with acquire loads on head_ and tail_ make the copied bytes, and the room freed, visible
 * to the other side. write() takes bytes only in the Recording state, and a size limit, a disk
 * error or finish() moves the recording out of it. A disk error after a size limit still turns the
 * state into Failed. finish() sets closing_, wakes and joins the writer after its last drain, and
 * then closes the file.
 */
#include "output/streaming/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "analysis/store/ts_store.h"

namespace zentrio {
namespace {

// Whole packets only: a cut packet at the end would be a damaged one.
uint64_t whole_packets(uint64_t bytes) {
    // Example: five whole packets plus 60 bytes keep just the five packets.
    return bytes - bytes % uint64_t(kPacketSize);
}

}  // namespace

std::shared_ptr<RecordingFile> RecordingFile::create(const std::string& path, Options options,
                                                     std::string* error) {
    // A file size limit must end the recording with EFBIG, not the program.
    static std::once_flag ignore_size_signal;
    // The signal disposition is process-wide, so it is set only once for all recordings.
    std::call_once(ignore_size_signal, [] { (void)std::signal(SIGXFSZ, SIG_IGN); });
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "Cannot create file \"" + path + "\". " + std::strerror(errno) + ".";
        return nullptr;
    }
    // The buffer always holds at least seven packets, however small the option is.
    options.buffer_bytes = std::max<size_t>(options.buffer_bytes, size_t(kPacketSize) * 7);
    return std::shared_ptr<RecordingFile>(new RecordingFile(fd, path, options));
}

RecordingFile::RecordingFile(int fd, std::string path, Options options)
    : fd_(fd),
      path_(std::move(path)),
      options_(options),
      limit_(whole_packets(options.size_limit)),
      // Not zero-filled: pages are touched only as the recording grows.
      buffer_(new uint8_t[options.buffer_bytes]) {
    thread_ = std::thread([this] { writer(); });
}

RecordingFile::~RecordingFile() {
    finish();
}

size_t RecordingFile::write(const uint8_t* data, size_t size) {
    if (state() != State::Recording) return 0;
    const uint64_t head = head_.load(std::memory_order_relaxed);
    size_t n = size;
    bool at_limit = false;
    // Example: with limit 1880 and head 1800, a 188-byte write is cut to 80 bytes and ends the
    // recording. Reaching the limit exactly also ends it: with head 1692, all 188 bytes are kept.
    // A head already at the limit gives n = 0.
    if (options_.size_limit > 0 && head + n >= limit_) {
        n = size_t(limit_ - std::min(head, limit_));
        at_limit = true;
    }
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    // head and tail are running totals, so head - tail is what is still unwritten. A write that
    // would overrun bytes the writer has not yet taken fails the whole recording rather than
    // dropping only part of it.
    if (head + n - tail > options_.buffer_bytes) {
        fail("the disk does not keep up with the stream");
        return 0;
    }
    const size_t cap = options_.buffer_bytes;
    const size_t at = size_t(head % cap);
    // The copy wraps at the buffer's end. With cap 1000, at 900 and n 188, it puts 100 bytes at
    // the end and 88 at the start. Without a wrap, the second memcpy copies nothing.
    const size_t first = std::min(n, cap - at);
    std::memcpy(buffer_.get() + at, data, first);
    std::memcpy(buffer_.get(), data + first, n - first);
    // The release store publishes the copied bytes before the writer can see the new head.
    head_.store(head + n, std::memory_order_release);
    if (at_limit) {
        {
            std::lock_guard guard(mutex_);
            reason_ = "the size limit was reached";
        }
        state_.store(State::LimitReached, std::memory_order_release);
        wake_.notify_one();
    }
    return n;
}

std::string RecordingFile::last_error() const {
    return stop_reason();
}

std::string RecordingFile::stop_reason() const {
    std::lock_guard guard(mutex_);
    return reason_;
}

void RecordingFile::fail(const std::string& reason) {
    {
        std::lock_guard guard(mutex_);
        // Only the first reason is kept, so a later failure cannot hide the cause.
        if (reason_.empty()) reason_ = reason;
    }
    State expected = State::Recording;
    state_.compare_exchange_strong(expected, State::Failed, std::memory_order_acq_rel);
    // Also after a size limit: the disk failed before all of it was written.
    expected = State::LimitReached;
    state_.compare_exchange_strong(expected, State::Failed, std::memory_order_acq_rel);
}

bool RecordingFile::drain() {
    const size_t cap = options_.buffer_bytes;
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    // Each chunk stops at the buffer's end, so wrapped data takes two writes. A short write
    // advances tail only by what was written, and the loop writes the rest.
    while (tail < head) {
        const size_t at = size_t(tail % cap);
        const size_t len = size_t(std::min<uint64_t>(head - tail, cap - at));
        const ssize_t n = ::write(fd_, buffer_.get() + at, len);
        // An interrupted write retries the same chunk.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            // What reached the disk stays, cut back to its last whole packet.
            const uint64_t keep = whole_packets(written_.load(std::memory_order_relaxed));
            // If the truncate fails, written_ keeps counting the bytes actually on disk.
            if (::ftruncate(fd_, off_t(keep)) == 0) written_.store(keep, std::memory_order_relaxed);
            fail(std::strerror(e));
            return false;
        }
        tail += uint64_t(n);
        written_.fetch_add(uint64_t(n), std::memory_order_relaxed);
        // Publishing tail_ after each chunk frees room for write() while later chunks are still
        // being written.
        tail_.store(tail, std::memory_order_release);
    }
    return true;
}

void RecordingFile::writer() {
    for (;;) {
        const bool closing = closing_.load(std::memory_order_acquire);
        // closing is read before the drain, so once finish() has set it, one more drain covers
        // every byte written before that.
        if (!drain() || closing) break;
        std::unique_lock lock(mutex_);
        // The predicate ends the wait early only when closing. Otherwise the buffer is drained
        // every flush_period_ms.
        wake_.wait_for(lock, std::chrono::milliseconds(options_.flush_period_ms),
                       [this] { return closing_.load(std::memory_order_acquire); });
    }
}

void RecordingFile::finish() {
    if (thread_.joinable()) {
        {
            std::lock_guard guard(mutex_);
            // Setting it under the mutex keeps the writer from checking the predicate and then
            // missing this notify.
            closing_.store(true, std::memory_order_release);
        }
        wake_.notify_one();
        thread_.join();
    }
    if (fd_ >= 0) {
        // A close error is recorded unless the recording already failed. fail also turns
        // LimitReached into Failed.
        if (::close(fd_) != 0 && state() != State::Failed) fail(std::strerror(errno));
        fd_ = -1;
    }
    State expected = State::Recording;
    // Only a recording still in the Recording state becomes Finished. LimitReached and Failed stay
    // as they are.
    state_.compare_exchange_strong(expected, State::Finished, std::memory_order_acq_rel);
}

}  // namespace zentrio
