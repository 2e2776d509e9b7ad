#pragma once
// A recording: the sender hands blocks in, a writer thread of its own puts
// them on disk through a large buffer, so neither the sender nor the window
// ever waits for the disk. A write error (a full disk, a file too large)
// ends the recording with a message and keeps every packet written before
// it; a size limit ends it with the last whole packet below the limit.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "output/udp_sender/block_sink.h"

namespace zentrio {

inline constexpr size_t kRecordingBufferBytes = 64 * 1024 * 1024;

class RecordingFile final : public BlockSink {
  public:
    enum class State { Recording, LimitReached, Failed, Finished };

    struct Options {
        uint64_t size_limit = 0;  // bytes; 0: none
        size_t buffer_bytes = kRecordingBufferBytes;
        int flush_period_ms = 10;  // how often the writer looks for data
    };

    // Creates the file (an existing one is truncated). Null with the
    // system's reason when it cannot be created.
    static std::shared_ptr<RecordingFile> create(const std::string& path, Options options,
                                                 std::string* error);
    ~RecordingFile() override;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Sender thread: copies the block into the buffer; never waits.
    size_t write(const uint8_t* data, size_t size) override;
    std::string last_error() const override;

    // Writes what is buffered, closes the file and ends the writer thread.
    // Idempotent; the state stays LimitReached or Failed when it was.
    void finish();

    State state() const { return state_.load(std::memory_order_acquire); }
    // What ended the recording ("" while none): the system's reason for a
    // failed write, or the size limit.
    std::string stop_reason() const;
    const std::string& path() const { return path_; }
    uint64_t bytes_accepted() const { return head_.load(std::memory_order_relaxed); }
    uint64_t bytes_written() const { return written_.load(std::memory_order_relaxed); }
    // Bytes the buffer can take now.
    size_t room() const {
        return options_.buffer_bytes - size_t(head_.load(std::memory_order_relaxed) -
                                              tail_.load(std::memory_order_acquire));
    }

  private:
    RecordingFile(int fd, std::string path, Options options);
    void writer();
    // Writes [tail, head) of the buffer; false after a write error.
    bool drain();
    void fail(const std::string& reason);

    int fd_;
    const std::string path_;
    const Options options_;
    const uint64_t limit_;  // size limit cut to whole packets; 0: none
    std::unique_ptr<uint8_t[]> buffer_;
    // Monotonic byte counts: the sender advances head_, the writer tail_.
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> tail_{0};
    std::atomic<uint64_t> written_{0};
    std::atomic<State> state_{State::Recording};
    std::atomic<bool> closing_{false};

    mutable std::mutex mutex_;  // reason_, and the writer's wake-ups
    std::condition_variable wake_;
    std::string reason_;
    std::thread thread_;
};

}  // namespace zentrio
