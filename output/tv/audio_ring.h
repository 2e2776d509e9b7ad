#pragma once
// Decoded sound waiting for the audio device: 16-bit interleaved stereo in
// chunks, each with the wall time it is due at. The device pulls samples
// for the moment they will be heard; a chunk found late is skipped to that
// moment and a gap before the next one is filled with silence, so the
// sound stays with the pictures even when the device's clock drifts.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace zentrio {

inline constexpr int kAudioRate = 48'000;
inline constexpr int kAudioChannels = 2;
// How far the sound may stray from its time before it is realigned.
inline constexpr int64_t kAudioSlackUs = 60'000;
inline constexpr int64_t kAudioRingUs = 4'000'000;

class AudioRing {
  public:
    // Decoder side: frames of kAudioChannels samples each.
    void push(int64_t due_us, std::vector<int16_t> samples);
    // Device side: fills `frames` frames for the moment `play_at_us`;
    // silence where there is nothing due. Returns the frames of sound
    // (not silence) written.
    size_t read(int16_t* out, size_t frames, int64_t play_at_us);
    void clear();
    int64_t buffered_us() const;

  private:
    struct Chunk {
        int64_t due_us;
        std::vector<int16_t> samples;
        size_t pos = 0;  // samples already read
    };
    static int64_t frames_us(size_t frames) { return int64_t(frames) * 1'000'000 / kAudioRate; }
    mutable std::mutex mutex_;
    std::deque<Chunk> chunks_;
    size_t frames_ = 0;  // frames buffered
};

}  // namespace zentrio
