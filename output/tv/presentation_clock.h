#pragma once
// When a decoded picture or sound is due, for a live feed. Each unit is due
// at its timestamp plus one offset. The offset follows the unit that arrives
// latest relative to its timestamp (usually the sound: a multiplex sends
// pictures well ahead of their time), plus a lead for jitter, so no stream
// is late by construction and pictures wait for their sound. A jump of the
// timestamps (a looped or spliced feed) starts the offset afresh.
#include <cstdint>

namespace zentrio {

inline constexpr int64_t kPresentationLeadUs = 120'000;
// Timestamps that move further than this from the schedule start it afresh.
inline constexpr int64_t kScheduleJumpUs = 3'000'000;

class PresentationClock {
  public:
    // A unit with timestamp pts_us became ready at arrival_us: the offset
    // moves forward when it would be late, and starts afresh after a jump.
    void arrived(int64_t pts_us, int64_t arrival_us);
    // The wall time the unit is due at; only meaningful once anchored().
    int64_t due_us(int64_t pts_us) const { return pts_us + offset_us_; }
    bool anchored() const { return anchored_; }
    // Forgets the schedule (a new programme, a resume after a pause).
    void reset() { anchored_ = false; }
    // Times the schedule started afresh after a jump (diagnostics).
    int restarts() const { return restarts_; }

  private:
    bool anchored_ = false;
    int64_t offset_us_ = 0;
    int restarts_ = 0;
};

}  // namespace zentrio
