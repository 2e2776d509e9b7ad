#pragma once
// When each transfer really completed. The reader sees a completion only
// when it next runs, late by however long a busy machine kept it off the
// CPU; with several reads in flight nothing is lost then, but timing packets by
// the late sighting would stretch the gap before it and squeeze the one
// after. The receiver delivers at a constant rate, so true completions lie
// on a line over the bytes received: the line at the recent mean rate
// through the least late of the recent sightings times them without the
// reader's delays. Never later than the sighting, never before the last.
#include <array>
#include <cstdint>

namespace zentrio {

class CompletionClock {
  public:
    static constexpr int kWindow = 32;
    static constexpr int kLineSightings = 3;

    // A new run, or a stream that stopped (a short transfer): no line yet.
    void clear();
    // A transfer of `bytes` seen complete at `seen_us`; when it completed.
    int64_t complete(int64_t bytes, int64_t seen_us);
    // The last completion was timed on the line, not taken as seen (the
    // first ones after clear(), when two seen at once may look instant).
    bool on_line() const { return on_line_; }

  private:
    struct Sighting {
        int64_t bytes;  // received up to this transfer's end, since clear()
        int64_t seen_us;
    };
    std::array<Sighting, kWindow> ring_{};
    int64_t count_ = 0;
    int64_t bytes_ = 0;
    int64_t last_us_ = 0;
    bool on_line_ = false;
};

}  // namespace zentrio
