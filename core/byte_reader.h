#pragma once
// Bounds-checked big-endian reader for every parser of outside bytes.
// A read past the end (or past the innermost length scope) sets a sticky
// error flag and yields zeros; callers check ok() once at the end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zentrio {

class ByteReader {
  public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), end_(size), size_(size) {}
    explicit ByteReader(std::span<const uint8_t> s) : ByteReader(s.data(), s.size()) {}

    bool ok() const { return !error_; }
    bool error() const { return error_; }
    void set_error() { error_ = true; }

    size_t position() const { return pos_; }
    // Bits consumed from the start of the input.
    size_t bit_position() const { return pos_ * 8 + bit_; }
    // Size of the whole input, whatever scope is open.
    size_t size() const { return size_; }
    // Bytes left before the end of the innermost scope.
    size_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }
    bool at_end() const { return remaining() == 0; }
    bool byte_aligned() const { return bit_ == 0; }

    uint8_t u8();
    uint16_t u16();
    uint32_t u24();
    uint32_t u32();
    uint64_t u40();
    uint64_t u48();
    uint64_t u64();
    // Unsigned integer of n bytes (0..8).
    uint64_t uint_bytes(size_t n);
    // MSB-first bit field of 1..64 bits; byte reads continue after it once aligned.
    uint64_t bits(unsigned n);
    bool bit() { return bits(1) != 0; }

    void skip(size_t n);
    void skip_bits(unsigned n);
    // n bytes as a view into the input; empty (and error) when fewer remain.
    std::span<const uint8_t> take(size_t n);
    std::span<const uint8_t> rest() { return take(remaining()); }
    std::vector<uint8_t> copy(size_t n);
    // Peek without moving; 0 and no error when past the end.
    uint8_t peek(size_t offset = 0) const;

    // Nested length scopes: reads inside stop at the scope's end; leaving the
    // scope moves the position to its end, whatever was read inside.
    class Scope {
      public:
        Scope(ByteReader& r, size_t length);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // The declared length ran past the enclosing scope.
        bool truncated() const { return truncated_; }

      private:
        ByteReader& r_;
        size_t saved_end_;
        size_t scope_end_;
        bool truncated_ = false;
    };

  private:
    bool need(size_t n);

    const uint8_t* data_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
    size_t size_ = 0;
    unsigned bit_ = 0;  // bits already consumed of data_[pos_]
    bool error_ = false;
};

}  // namespace zentrio
