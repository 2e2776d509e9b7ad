/*
 * One mutex guards the queue and both slots: the RF thread pushes IQ points and replaces the echo
 * and spectrum reads, while the window's take calls copy them out and clear them, so each read is
 * handed over once.
 */
#include "frontend/rf/rf_shared.h"

namespace zentrio::frontend {

using Guard = std::lock_guard<std::mutex>;

void RfShared::clear_iq() {
    Guard g(mutex_);
    iq_queue_.clear();
}

void RfShared::push_iq(IqPoint p) {
    Guard g(mutex_);
    iq_queue_.push_back(p);
    // Past kIqQueueLimit the oldest point is dropped and counted.
    if (iq_queue_.size() > kIqQueueLimit) {
        iq_queue_.pop_front();
        ++dropped_;
    }
}

void RfShared::put_echoes(const EchoBuffer& echoes) {
    Guard g(mutex_);
    echoes_ = echoes;
    echoes_new_ = true;
}

void RfShared::put_spectrum(const SpectrumRead& spectrum) {
    Guard g(mutex_);
    spectrum_ = spectrum;
    spectrum_new_ = true;
}

std::vector<IqPoint> RfShared::take_iq() {
    Guard g(mutex_);
    std::vector<IqPoint> out(iq_queue_.begin(), iq_queue_.end());
    iq_queue_.clear();
    return out;
}

// Returns false and leaves out untouched when nothing came since the last take.
bool RfShared::take_echoes(EchoBuffer& out) {
    Guard g(mutex_);
    if (!echoes_new_) return false;
    out = echoes_;
    echoes_new_ = false;
    return true;
}

bool RfShared::take_spectrum(SpectrumRead& out) {
    Guard g(mutex_);
    if (!spectrum_new_) return false;
    out = spectrum_;
    spectrum_new_ = false;
    return true;
}

uint64_t RfShared::dropped_iq() const {
    Guard g(mutex_);
    return dropped_;
}

}  // namespace zentrio::frontend
