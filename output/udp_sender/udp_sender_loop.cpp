#include "output/udp_sender/udp_sender_loop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace zentrio {

UdpSenderLoop::UdpSenderLoop(AnalysisState& state, Clock& clock, std::shared_ptr<BlockSink> tv_feed,
                             SleepUs sleep_us, WaitForStore wait_for_store)
    : state_(state),
      clock_(clock),
      tv_feed_(std::move(tv_feed)),
      sleep_us_(std::move(sleep_us)),
      wait_for_store_(std::move(wait_for_store)) {
    if (!wait_for_store_) {
        if (sleep_us_) {
            wait_for_store_ = [this](uint32_t, int64_t) { sleep_us_(kSenderPollUs); };
        } else {
            wait_for_store_ = [this](uint32_t seen, int64_t timeout_us) {
                state_.store.commits.wait(seen, timeout_us);
            };
        }
    }
    if (!sleep_us_)
        sleep_us_ = [](int64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); };
}

void UdpSenderLoop::set_destinations(SenderDestinations destinations) {
    SenderDestinations old;
    {
        std::lock_guard guard(destinations_mutex_);
        old = std::exchange(destinations_, std::move(destinations));
    }
    // The old sinks are let go outside the lock (a recording may flush).
}

void UdpSenderLoop::pass() {
    const MeasuredValues& v = state_.values;
    // A new run, or a pause too short to be seen: start over.
    const uint32_t serial = v.run_serial.load(std::memory_order_acquire);
    if (serial != serial_) {
        serial_ = serial;
        restart_ = true;
    }
    if (!v.acquisition_running.load(std::memory_order_relaxed)) {
        restart_ = true;
        sleep_us(kSenderIdleSleepUs);
        return;
    }
    const bool unpaced = unpaced_.load(std::memory_order_relaxed);
    const double interval = v.udp_interval_us.load(std::memory_order_relaxed);
    if (!unpaced && interval <= 0) {
        // No rate yet.
        restart_ = true;
        sleep_us(kSenderPollUs);
        return;
    }
    const double now = double(clock_.micros());
    if (restart_) {
        // Until the reader has started this run's store, what it holds
        // is the run before's.
        if (state_.store.reset_serial.load(std::memory_order_acquire) == serial_) {
            cursor_.place(state_.store.view().generation, 0);
            restart_ = false;
        }
        if (restart_) {
            sleep_us(kSenderPollUs);
            return;
        }
        next_due_us_ = now;  // the first block goes at once
        group_end_us_ = 0;
    }
    if (!unpaced && now < next_due_us_ && next_due_us_ > group_end_us_) {
        // Rounded up: a wake-up a fraction early would only sleep again.
        sleep_us(std::max<int64_t>(int64_t(std::ceil(next_due_us_ - now)), 1));
        return;
    }
    // Read before looking, so a commit made after the look ends the wait.
    const uint32_t commits = state_.store.commits.seen();
    const int32_t length = take_block();
    if (length == 0) {
        flush();
        caught_up_.store(true, std::memory_order_release);
        // The reader's next transfer brings the next block: one wait for it,
        // due or not. A sleep till its due time first, then waits that time
        // out every few milliseconds, woke the sender several times for
        // each transfer at a low rate.
        wait_for_store_(commits, unpaced ? kSenderIdleSleepUs : kCaughtUpWaitUs);
        return;
    }
    caught_up_.store(false, std::memory_order_release);
    queue_block(length);
    if (unpaced) return;
    // Woken for this block: the next ones due soon go with it.
    if (now >= next_due_us_)
        group_end_us_ = now + std::min(double(kGroupUs), kGroupBlocks * interval) - interval / 2;
    next_due_us_ = std::max(next_due_us_, now - double(kMaxBurstUs)) + interval;
    // Time lost to a stall is not made good by the pace alone: a backlog of
    // more than kMaxBacklogUs of the stream goes out at once, so the sender
    // never drifts behind the reader until the writer overtakes it.
    if (double(backlog_) * interval / double(kBlockSize) > double(kMaxBacklogUs))
        next_due_us_ = now;
    // The group ends where the next block would have to be slept for.
    if (next_due_us_ > now && next_due_us_ > group_end_us_) flush();
}

void UdpSenderLoop::sleep_us(int64_t us) {
    flush();
    sleep_us_(us);
}

int32_t UdpSenderLoop::take_block() {
    // The store takes no lock: the block is copied, then checked against
    // the writer's positions, and taken again should the writer have
    // overwritten it meanwhile.
    const TsStore& st = state_.store;
    StoreCursor& c = cursor_;
    for (;;) {
        const StoreView v = st.view();
        if (cursor_overtaken(st, c.read_generation, c.read_pos)) {
            state_.log_list.add("UDP;lapped;" + std::to_string(c.read_generation) + ";" +
                                std::to_string(c.read_pos) + ";" + std::to_string(v.generation));
            counters_.lapped.fetch_add(1, std::memory_order_relaxed);
            c.read_generation = v.generation;
            c.read_pos = 0;
        }
        int32_t end = v.valid_end;
        if (c.read_generation < v.generation) {
            end = v.prev_generation_end;
            if (c.read_pos >= end) {
                c.read_generation += 1;
                c.read_pos = 0;
                end = v.valid_end;
            }
        }
        int32_t length = std::min(kBlockSize, end - c.read_pos);
        // In the generation being written, only whole blocks: the bytes after
        // valid_end are not this run's. An old generation's tail (after a wrap
        // forced off a block edge) and the end of a drained input go as they are.
        const bool old_generation = c.read_generation < v.generation;
        if (length < kBlockSize && !old_generation && !drain_.load(std::memory_order_relaxed))
            length = 0;
        if (length <= 0) {
            c.publish();
            return 0;
        }
        std::memcpy(group_ + size_t(group_blocks_) * kBlockSize, st.data() + c.read_pos,
                    size_t(length));
        if (!store_bytes_intact(st, v, c.read_generation, c.read_pos)) continue;
        c.read_pos += length;
        backlog_ = int64_t(end - c.read_pos) + (old_generation ? int64_t(v.valid_end) : 0);
        c.publish();
        return length;
    }
}

void UdpSenderLoop::queue_block(int32_t length) {
    counters_.blocks.fetch_add(1, std::memory_order_relaxed);
    ++group_blocks_;
    group_last_size_ = length;
    if (length < kBlockSize || group_blocks_ == kGroupBlocks) flush();
}

void UdpSenderLoop::flush() {
    if (group_blocks_ == 0) return;
    // A short block only ever ends a group: the whole ones before it go
    // together, then it goes alone.
    const size_t whole = size_t(group_blocks_) - (group_last_size_ < kBlockSize ? 1 : 0);
    std::array<size_t, kGroupBlocks> tv{}, forward{}, record{};
    std::lock_guard guard(destinations_mutex_);
    auto write = [&](BlockSink* sink, size_t* taken) {
        if (!sink) return;
        if (whole > 0) sink->write_blocks(group_, kBlockSize, whole, taken);
        if (whole < size_t(group_blocks_))
            taken[whole] = sink->write(group_ + whole * kBlockSize, size_t(group_last_size_));
    };
    write(tv_feed_.get(), tv.data());
    // Each destination on its own: one that fails costs the others nothing.
    write(destinations_.forward.get(), forward.data());
    write(destinations_.record.get(), record.data());
    for (size_t i = 0; i < size_t(group_blocks_); ++i) {
        const size_t n = i < whole ? size_t(kBlockSize) : size_t(group_last_size_);
        const bool tv_ok = tv[i] == n;
        if (tv_feed_ && !tv_ok) counters_.tv_errors.fetch_add(1, std::memory_order_relaxed);
        size_t taken = n;
        if (destinations_.forward) {
            if (forward[i] == n) {
                counters_.forward_blocks.fetch_add(1, std::memory_order_relaxed);
            } else {
                counters_.forward_errors.fetch_add(1, std::memory_order_relaxed);
            }
            taken = std::min(taken, forward[i]);
        }
        if (destinations_.record) {
            if (record[i] != n) counters_.record_errors.fetch_add(1, std::memory_order_relaxed);
            taken = std::min(taken, record[i]);
        }
        if (!destinations_.forward && !destinations_.record) taken = tv_ok ? n : 0;
        sent_bytes_.fetch_add(taken, std::memory_order_relaxed);
    }
    group_blocks_ = 0;
    group_last_size_ = kBlockSize;
}

}  // namespace zentrio
