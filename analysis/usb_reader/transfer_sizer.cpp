/*
 * Picks the byte size of each bulk transfer, kept to whole endpoint packets between kMinBytes and
 * kMaxTransfer. restart sets a starting size, or the fixed size when one was chosen. filled adds
 * each full transfer to a window and, once the window holds kWindowTransfers and kWindowUs, turns
 * it into a rate. While settling, every window moves the size toward the 50 ms target, growing by
 * kMaxGrowth at most. Afterwards only two windows in a row outside the fill band change it.
 */
#include "analysis/usb_reader/transfer_sizer.h"

#include <algorithm>
#include <cmath>

#include "analysis/store/ts_store.h"

namespace zentrio {

TransferSizer::TransferSizer(uint16_t max_packet_size, int fixed_packets)
    : mps_(std::max<int64_t>(max_packet_size, 1)) {
    if (fixed_packets > 0)
        fixed_ = std::min<int64_t>(mps_ * fixed_packets, kMaxTransfer / mps_ * mps_);
    restart(false);
}

int64_t TransferSizer::whole_packets(double bytes) const {
    // lowest rounds kMinBytes up to whole packets: 1024 stays 1024 with 512-byte packets, becomes
    // 2000 with 1000-byte ones.
    const int64_t lowest = std::max<int64_t>(1, (kMinBytes + mps_ - 1) / mps_) * mps_;
    const int64_t highest = std::max<int64_t>(kMaxTransfer / mps_, 1) * mps_;
    if (!(bytes < double(highest))) return highest;  // NaN included
    return std::clamp(int64_t(bytes) / mps_ * mps_, lowest, highest);
}

void TransferSizer::restart(bool fast_stream) {
    window_bytes_ = 0;
    window_us_ = 0;
    window_count_ = 0;
    measured_bps_ = 0;
    settling_ = true;
    rise_asked_ = false;
    fall_asked_ = false;
    size_ = fixed_ > 0 ? fixed_
                       : whole_packets(double(fast_stream ? kFastStartBytes : kSlowStartBytes));
}

void TransferSizer::filled(int64_t bytes, int64_t us) {
    if (bytes <= 0) return;
    window_bytes_ += bytes;
    window_us_ += std::max<int64_t>(us, 0);
    ++window_count_;
    if (window_count_ < kWindowTransfers || window_us_ < kWindowUs) return;
    const double bytes_per_us = double(window_bytes_) / double(window_us_);
    window_bytes_ = 0;
    window_us_ = 0;
    window_count_ = 0;
    measured_bps_ = bytes_per_us * 8e6;
    if (fixed_ > 0) return;
    // e.g. 4096 bytes at 1 byte/us fill in 4096 us, under kMinFillUs.
    const double fill_us = double(size_) / bytes_per_us;
    const double target = bytes_per_us * double(kTargetFillUs);
    if (settling_) {
        const double most = double(size_) * double(kMaxGrowth);
        // Settling ends once the target is within one growth step.
        settling_ = target > most;
        size_ = whole_packets(std::min(target, most));
        return;
    }
    // Once settled, inside the band the size stays: no change on every wobble.
    const bool rise = fill_us < double(kMinFillUs);
    const bool fall = fill_us > double(kMaxFillUs);
    const bool rise_confirmed = rise && rise_asked_;
    const bool fall_confirmed = fall && fall_asked_;
    // An unconfirmed request waits for the next window; a confirmed one is used up, so another
    // change needs two more windows.
    rise_asked_ = rise && !rise_confirmed;
    fall_asked_ = fall && !fall_confirmed;
    if (fall_confirmed) size_ = whole_packets(target);
    if (rise_confirmed)
        size_ = whole_packets(std::min(target, double(size_) * double(kSettledGrowth)));
}

}  // namespace zentrio
