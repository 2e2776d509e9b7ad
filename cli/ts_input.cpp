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
    pending_.erase(pending_.begin(), pending_.begin() + start);
    return true;
}

const std::vector<uint8_t>& TsInput::next_block(size_t size) {
    block_.clear();
    if (pending_.size() < size && !failed_) fill(size);
    const size_t n = std::min(size, pending_.size());
    block_.assign(pending_.begin(), pending_.begin() + long(n));
    pending_.erase(pending_.begin(), pending_.begin() + long(n));
    total_ += n;
    return block_;
}

}  // namespace zentrio::cli
