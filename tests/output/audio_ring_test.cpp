#include "output/tv/audio_ring.h"

#include <gtest/gtest.h>

using namespace zentrio;

namespace {

std::vector<int16_t> tone(size_t frames, int16_t value) {
    return std::vector<int16_t>(frames * kAudioChannels, value);
}

}  // namespace

TEST(AudioRing, SoundPlaysAtItsTimeWithSilenceBeforeAndLateSoundSkipped) {
    AudioRing r;
    std::vector<int16_t> out(4800 * kAudioChannels);
    // Nothing yet: silence.
    EXPECT_EQ(r.read(out.data(), 480, 0), 0u);
    EXPECT_EQ(out[0], 0);

    // Due 100 ms after the moment played: 100 ms of silence, then the sound.
    r.push(1'100'000, tone(4800, 7));
    EXPECT_EQ(r.read(out.data(), 9600 / 2, 1'000'000), 0u);  // 100 ms
    EXPECT_EQ(r.read(out.data(), 480, 1'100'000), 480u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[480 * kAudioChannels - 1], 7);

    // The device runs 200 ms behind: the late part is skipped, not played late.
    r.clear();
    r.push(2'000'000, tone(48'000, 9));  // one second of sound
    EXPECT_EQ(r.read(out.data(), 480, 2'200'000), 480u);
    EXPECT_EQ(r.buffered_us(), 800'000 - 10'000);

    // A device that no longer pulls never holds more than a few seconds.
    r.clear();
    for (int i = 0; i < 100; ++i) r.push(int64_t(i) * 100'000, tone(4800, 1));
    EXPECT_LE(r.buffered_us(), kAudioRingUs);
}
