#pragma once
// Reads a transport stream from a file, stdin or any byte source and hands
// on whole packets only, in blocks of a given size: it locks on five sync
// bytes 188 apart (as the receiver does at the start of a stream), keeps
// that lock while every packet begins with 0x47, and on a bad sync byte
// searches the next lock, counting the bytes it skips. A capture cut inside
// a packet ends in trailing bytes that are counted, never handed on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentrio {
class LogList;
class PacketOffsets;
}  // namespace zentrio

namespace zentrio::cli {

// Where the raw bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The whole input where it lies in memory (a regular file, mapped), its
    // size in *size; null when it must be read with read().
    virtual const uint8_t* view(size_t* /*size*/) { return nullptr; }
    // The file behind view(), so its pages can be mapped elsewhere; -1 when none.
    virtual int fd() const { return -1; }
    // Whether view() is this source's own private mapping of fd(), whose
    // pages, once their bytes were handed on, may be moved elsewhere.
    virtual bool pages_movable() const { return false; }
    // The size of the file behind view() as it is now: another program may
    // have written more to it (the view then covers the new bytes too, and
    // may have moved) or cut it short (the bytes past `*size` must not be
    // read). Null when the view cannot follow.
    virtual const uint8_t* follow(size_t* size) { return view(size); }
    // Pages of the view that were read after the file was cut short under
    // them (they read as zeros).
    virtual uint64_t cut_pages() const { return 0; }
    // Up to `size` bytes into `out`; 0 at the end of input or on an error.
    virtual size_t read(uint8_t* out, size_t size) = 0;
    // Set once read() has returned 0 because of an error.
    virtual bool failed() const = 0;
    virtual std::string error() const = 0;
};

// "-" is stdin. Null with a message when the file cannot be opened. A
// regular file is mapped (bytes written to it before its end is reached are
// read too); a pipe or a file that cannot be mapped is read.
std::unique_ptr<ByteSource> open_file_source(const std::string& path, std::string* error);

// A block of whole packets from the input.
struct InputBlock {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // The input offset of data[0] when the block is one run of a mapped
    // input, shown where it lies; -1 when it was gathered into a copy.
    int64_t offset = -1;
    bool empty() const { return size == 0; }
};

class TsInput {
  public:
    // `log` (optional) gets a line per loss of sync and for trailing bytes.
    // `offsets` (optional) gets every skip, so that the packets handed on
    // can be found in the input again.
    explicit TsInput(LogList* log = nullptr, PacketOffsets* offsets = nullptr)
        : log_(log), offsets_(offsets) {}
    // False with a message when the path cannot be opened or holds no
    // transport stream in its first megabytes.
    bool open(const std::string& path, std::string* error);
    // The same for a source already open; `name` is used in messages.
    bool open(std::unique_ptr<ByteSource> source, const std::string& name, std::string* error);
    // Next `size` bytes of whole packets (a packet may continue in the next
    // block); shorter only at the end of input, empty after it. Valid until
    // the next call.
    InputBlock next_block(size_t size);
    // The mapped file the blocks' offsets refer to; -1 when the input is read.
    int mapped_fd() const { return mapped_ ? source_->fd() : -1; }
    // Its size as mapped (0 when read).
    size_t mapped_size() const { return mapped_ ? end_ : 0; }
    // The first `size` bytes of the mapped file are also mapped at `at`
    // (where the blocks are to go): they are read there, until the file
    // grows past them. Bytes before the block being made may be written
    // over there.
    void place_view(const uint8_t* at, size_t size) {
        placed_ = at;
        placed_size_ = size;
        data_ = at;
    }
    // Whether the whole pages of a block shown where it lies may be moved
    // away: the input never reads a block's bytes again once it is handed on.
    bool pages_movable() const { return mapped_ && source_->pages_movable(); }

    bool failed() const { return (source_ && source_->failed()) || cut_below_ > 0; }
    std::string error() const;
    // A mapped file another program cut short: the input ended at the new
    // size; failed() when that was below what was already handed on.
    bool shrank() const { return shrank_; }
    uint64_t shrank_to() const { return shrank_to_; }
    // Pages of the mapped file that were read after it was cut short under
    // them: they read as zeros.
    uint64_t cut_pages() const { return source_ ? source_->cut_pages() : 0; }
    // Bytes read after the first packet boundary (what `skipped` leaves).
    uint64_t total_read() const { return read_ - skipped_; }
    // Bytes before the first packet boundary.
    uint64_t skipped() const { return skipped_; }
    // Times the sync was lost after a packet and found again before a later
    // one, and the bytes skipped then (bytes after the last packet are trailing).
    uint64_t sync_losses() const { return sync_losses_; }
    uint64_t sync_loss_bytes() const { return sync_loss_bytes_; }
    // Bytes after the last whole packet of the input.
    uint64_t trailing() const { return trailing_; }

  private:
    // Reads until `want` bytes lie ahead of pos_ or the input ends.
    void fill(size_t want);
    size_t ahead() const { return end_ - pos_; }
    // Looks for a lock, skipping what cannot start one, until the input
    // offset reaches `limit`. True when pos_ now stands on a locked packet.
    bool search(uint64_t limit);
    void skip(size_t count);
    void end_of_input();
    // A mapped file may have grown or been cut short since it was last
    // looked at: takes its size as it is now. False when it was cut below
    // what was handed on.
    bool follow_file();

    // Notes the bytes just skipped in front of the next packet handed on.
    void note_gap(uint64_t bytes);

    LogList* log_;
    PacketOffsets* offsets_;
    // Hands on data_[from, from + n) as part of the block being made.
    void put(size_t from, size_t n);

    std::unique_ptr<ByteSource> source_;
    bool at_end_ = false;          // the source has no more bytes
    bool done_ = false;            // every byte has been handed on, skipped or counted as trailing
    std::vector<uint8_t> buffer_;  // read bytes in [pos_, end_), room after end_
    // buffer_'s bytes, or the whole input where it is mapped.
    const uint8_t* data_ = nullptr;
    bool mapped_ = false;
    const uint8_t* placed_ = nullptr;
    size_t placed_size_ = 0;
    size_t end_ = 0;
    size_t pos_ = 0;          // next byte of buffer_ not yet handed on or skipped
    uint64_t offset_ = 0;     // input offset of buffer_[pos_]
    size_t packet_sent_ = 0;  // bytes of the packet at pos_ already handed on
    bool locked_ = false;
    bool started_ = false;    // a packet has been locked on
    uint64_t searching_ = 0;  // bytes skipped since the sync was lost
    uint64_t lost_at_ = 0;    // input offset where it was lost
    std::vector<uint8_t> block_;
    // The block made so far is data_[run_from_, run_from_ + run_size_) until
    // a piece does not follow on; then it is gathered in block_.
    size_t run_from_ = 0;
    size_t run_size_ = 0;
    bool gathered_ = false;
    uint64_t read_ = 0;
    uint64_t skipped_ = 0;
    uint64_t sync_losses_ = 0;
    uint64_t sync_loss_bytes_ = 0;
    uint64_t trailing_ = 0;
    bool shrank_ = false;
    uint64_t shrank_to_ = 0;
    bool cut_below_ = false;  // below what was handed on
    uint64_t handed_on_ = 0;  // input bytes handed on then
};

// Offset of the first lock in `data`: five sync bytes 188 apart; at the end
// of input (`at_end`) fewer suffice when fewer whole packets are left: every
// whole packet's sync byte, and at least two of them unless `at_start`
// (a capture of a single packet). -1 when there is none.
long find_packet_start(const uint8_t* data, size_t size, bool at_end, bool at_start);

}  // namespace zentrio::cli
