#include "cli/ts_input.h"

#include <cerrno>
#include <cstring>

namespace zentrio::cli {

namespace {
constexpr size_t kProbeBytes = 4 * 1024 * 1024;
}

long find_packet_start(const uint8_t* d, size_t n, int count) {
    const size_t need = size_t(count - 1) * 188 + 1;
    for (size_t i = 0; i + need <= n; ++i) {
        bool ok = true;
        for (int k = 0; k < count && ok; ++k) ok = d[i + size_t(k) * 188] == 0x47;
        if (ok) return long(i);
    }
    // A stream shorter than five packets: accept a clean start.
    if (n >= 188 && n < need && n % 188 == 0) {
        for (size_t i = 0; i < n; i += 188)
            if (d[i] != 0x47) return -1;
        return 0;
    }
    return -1;
}

TsInput::~TsInput() {
    if (f_ && own_) std::fclose(f_);
}

bool TsInput::fill(size_t want) {
    size_t have = pending_.size();
    pending_.resize(want);
    while (have < want) {
        const size_t got = std::fread(pending_.data() + have, 1, want - have, f_);
        if (got == 0) break;
        have += got;
    }
    pending_.resize(have);
    if (std::ferror(f_)) {
        failed_ = true;
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool TsInput::open(const std::string& path, std::string* error) {
    if (path == "-") {
        f_ = stdin;
    } else {
        f_ = std::fopen(path.c_str(), "rb");
        own_ = true;
        if (!f_) {
            *error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!fill(kProbeBytes)) {
        *error = "cannot read " + path + ": " + error_;
        return false;
    }
    if (pending_.empty()) {
        *error = path + " is empty";
        return false;
    }
    const long start = find_packet_start(pending_.data(), pending_.size());
    if (start < 0) {
        *error = path + " is not an MPEG transport stream (no 188-byte packets found)";
        return false;
    }
    skipped_ = uint64_t(start);
    pending_pos_ = size_t(start);
    return true;
}

const std::vector<uint8_t>& TsInput::next_block(size_t size) {
    block_.resize(size);
    size_t have = 0;
    // What the start search read ahead is served first.
    if (pending_pos_ < pending_.size()) {
        have = std::min(size, pending_.size() - pending_pos_);
        std::memcpy(block_.data(), pending_.data() + pending_pos_, have);
        pending_pos_ += have;
        if (pending_pos_ == pending_.size()) {
            pending_.clear();
            pending_.shrink_to_fit();
        }
    }
    while (have < size && !failed_) {
        const size_t got = std::fread(block_.data() + have, 1, size - have, f_);
        if (got == 0) {
            if (std::ferror(f_)) {
                failed_ = true;
                error_ = std::strerror(errno);
            }
            break;
        }
        have += got;
    }
    block_.resize(have);
    total_ += have;
    return block_;
}

}  // namespace zentrio::cli
