#pragma once
// What the RF thread hands the RF views: constellation samples in a
// bounded queue, the last echo or equalizer read and the last spectrum.
// The thread pushes; the window takes them at its own pace. Small locks,
// held only to copy.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "frontend/rf/constellation_geometry.h"
#include "frontend/rf/echo_view.h"

namespace zentrio::frontend {

// More than the views show: a window that stops taking loses the oldest.
inline constexpr size_t kIqQueueLimit = 5000;

// Which view the "RF" tab shows: the thread reads the spectrum only for
// the "FFT" view.
enum RfSubpage : int { kConstellationPage = 0, kEchoesPage = 1, kFftPage = 2 };

struct SpectrumRead {
    int status = 0;  // negative: the receiver offers no spectrum here
    Spectrum spectrum;
};

class RfShared {
  public:
    // The RF thread's side.
    void clear_iq();
    void push_iq(IqPoint p);
    void set_iq_status(int status) { iq_status_.store(status); }
    void put_echoes(const EchoBuffer& echoes);
    void put_spectrum(const SpectrumRead& spectrum);

    // The window's side.
    std::vector<IqPoint> take_iq();
    // Negative when the last capture read failed (no IQ on this receiver).
    int iq_status() const { return iq_status_.load(); }
    // True with a copy when a read came since the last take.
    bool take_echoes(EchoBuffer& out);
    bool take_spectrum(SpectrumRead& out);
    // Samples dropped because nobody took them.
    uint64_t dropped_iq() const;

    std::atomic<int> rf_subpage{kConstellationPage};
    // Set when the RF thread's loop has ended.
    std::atomic<bool> rf_thread_done{false};

  private:
    mutable std::mutex mutex_;
    std::deque<IqPoint> iq_queue_;
    uint64_t dropped_ = 0;
    EchoBuffer echoes_;
    bool echoes_new_ = false;
    SpectrumRead spectrum_;
    bool spectrum_new_ = false;
    std::atomic<int> iq_status_{0};
};

}  // namespace zentrio::frontend
