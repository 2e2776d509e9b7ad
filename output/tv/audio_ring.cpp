/*
 * Buffers decoded chunks with their due times and hands them to the device side aligned to wall
 * time, under one mutex shared by push, read, clear and buffered_us. frames_ counts the unread
 * frames across all chunks, and each path that advances a chunk's pos or drops a chunk subtracts
 * the same number of frames.
 */
#include "output/tv/audio_ring.h"

#include <algorithm>
#include <cstring>

namespace zentrio {

void AudioRing::push(int64_t due_us, std::vector<int16_t> samples) {
    // Less than one frame is ignored.
    if (samples.size() < size_t(kAudioChannels)) return;
    std::lock_guard guard(mutex_);
    frames_ += samples.size() / kAudioChannels;
    chunks_.push_back({due_us, std::move(samples)});
    // A device that stopped pulling: the oldest sound goes.
    while (frames_us(frames_) > kAudioRingUs && chunks_.size() > 1) {
        const Chunk& c = chunks_.front();
        frames_ -= (c.samples.size() - c.pos) / kAudioChannels;
        chunks_.pop_front();
    }
}

size_t AudioRing::read(int16_t* out, size_t frames, int64_t play_at_us) {
    std::lock_guard guard(mutex_);
    size_t done = 0, sound = 0;
    while (done < frames) {
        const int64_t at = play_at_us + frames_us(done);
        if (chunks_.empty()) break;
        Chunk& c = chunks_.front();
        const int64_t head_us = c.due_us + frames_us(c.pos / kAudioChannels);
        const size_t left = (c.samples.size() - c.pos) / kAudioChannels;
        if (head_us < at - kAudioSlackUs) {
            // Late: skip to the moment being played.
            const size_t skip = std::min(left, size_t((at - head_us) * kAudioRate / 1'000'000));
            c.pos += std::max<size_t>(skip, 1) * kAudioChannels;
            frames_ -= std::min(left, std::max<size_t>(skip, 1));
            if (c.pos >= c.samples.size()) chunks_.pop_front();
            continue;
        }
        if (head_us > at + kAudioSlackUs) {
            // Early: silence until it is due.
            const size_t gap = size_t((head_us - at) * kAudioRate / 1'000'000);
            const size_t n = std::min(frames - done, std::max<size_t>(gap, 1));
            std::memset(out + done * kAudioChannels, 0, n * kAudioChannels * sizeof(int16_t));
            done += n;
            continue;
        }
        const size_t n = std::min(frames - done, left);
        std::memcpy(out + done * kAudioChannels, c.samples.data() + c.pos,
                    n * kAudioChannels * sizeof(int16_t));
        c.pos += n * kAudioChannels;
        frames_ -= n;
        done += n;
        sound += n;
        if (c.pos >= c.samples.size()) chunks_.pop_front();
    }
    // Once the chunks run out, the rest of the block is silence.
    if (done < frames)
        std::memset(out + done * kAudioChannels, 0,
                    (frames - done) * kAudioChannels * sizeof(int16_t));
    return sound;
}

void AudioRing::clear() {
    std::lock_guard guard(mutex_);
    chunks_.clear();
    frames_ = 0;
}

int64_t AudioRing::buffered_us() const {
    std::lock_guard guard(mutex_);
    return frames_us(frames_);
}

}  // namespace zentrio
