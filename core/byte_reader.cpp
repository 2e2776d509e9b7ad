/*
 * Checks every byte read in need(), which first moves an unfinished bit field on to the next byte
 * boundary and then sets the sticky error when too few bytes are left before end_. bits() takes
 * MSB-first pieces of at most one byte at a time, and byte reads continue from where it stops.
 * Scope narrows end_ for the reads inside it, and its destructor puts end_ back and moves pos_ to
 * the scope's end.
 */
#include "core/byte_reader.h"

#include <algorithm>

namespace zentrio {

bool ByteReader::need(size_t n) {
    if (bit_ != 0) {  // a byte read after an unfinished bit field starts at the next byte
        bit_ = 0;
        ++pos_;
    }
    if (error_ || remaining() < n) {
        error_ = true;
        return false;
    }
    return true;
}

uint8_t ByteReader::u8() {
    return static_cast<uint8_t>(uint_bytes(1));
}
uint16_t ByteReader::u16() {
    return static_cast<uint16_t>(uint_bytes(2));
}
uint32_t ByteReader::u24() {
    return static_cast<uint32_t>(uint_bytes(3));
}
uint32_t ByteReader::u32() {
    return static_cast<uint32_t>(uint_bytes(4));
}
uint64_t ByteReader::u40() {
    return uint_bytes(5);
}
uint64_t ByteReader::u48() {
    return uint_bytes(6);
}
uint64_t ByteReader::u64() {
    return uint_bytes(8);
}

uint64_t ByteReader::uint_bytes(size_t n) {
    if (n > 8 || !need(n)) {
        error_ = true;
        return 0;
    }
    uint64_t v = 0;
    // Big-endian: the bytes 0x12 0x34 give 0x1234.
    for (size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
}

uint64_t ByteReader::bits(unsigned n) {
    if (n == 0 || n > 64) {
        error_ = true;
        return 0;
    }
    // The bits already taken from the current byte are not available: 2 bytes left with bit_ 3
    // give 13 bits.
    const size_t avail_bits = remaining() * 8 - (pos_ < end_ ? bit_ : 0);
    if (error_ || remaining() == 0 || avail_bits < n) {
        error_ = true;
        return 0;
    }
    uint64_t v = 0;
    while (n > 0) {
        // With bit_ 3 and n 10, the first pass takes the byte's last 5 bits (shift 0), and the
        // second pass takes the top 5 bits of the next byte (shift 3).
        const unsigned take = std::min(n, 8 - bit_);
        const unsigned shift = 8 - bit_ - take;
        const uint8_t part = static_cast<uint8_t>((data_[pos_] >> shift) & ((1u << take) - 1));
        v = (v << take) | part;
        bit_ += take;
        n -= take;
        if (bit_ == 8) {
            bit_ = 0;
            ++pos_;
        }
    }
    return v;
}

void ByteReader::skip(size_t n) {
    if (need(n)) pos_ += n;
}

void ByteReader::skip_bits(unsigned n) {
    // bits() takes at most 64 bits per call, so a longer skip is split into 64-bit steps.
    while (n >= 64) {
        bits(64);
        n -= 64;
    }
    if (n) bits(n);
}

std::span<const uint8_t> ByteReader::take(size_t n) {
    if (!need(n)) return {};
    std::span<const uint8_t> s(data_ + pos_, n);
    pos_ += n;
    return s;
}

std::vector<uint8_t> ByteReader::copy(size_t n) {
    auto s = take(n);
    return {s.begin(), s.end()};
}

uint8_t ByteReader::peek(size_t offset) const {
    return pos_ + offset < end_ ? data_[pos_ + offset] : 0;
}

ByteReader::Scope::Scope(ByteReader& r, size_t length) : r_(r), saved_end_(r.end_) {
    if (r_.bit_ != 0) {
        r_.bit_ = 0;
        ++r_.pos_;
    }
    const size_t avail = r_.remaining();
    if (length > avail) {
        truncated_ = true;
        r_.error_ = true;
        length = avail;
    }
    // The scope's end is capped at the enclosing end: a truncated length was cut to what was left.
    scope_end_ = std::min(r_.pos_, r_.end_) + length;
    r_.end_ = scope_end_;
}

ByteReader::Scope::~Scope() {
    r_.end_ = saved_end_;
    r_.bit_ = 0;
    // The reader continues after the whole scope even when the reads inside stopped early or
    // failed.
    r_.pos_ = scope_end_;
}

}  // namespace zentrio
