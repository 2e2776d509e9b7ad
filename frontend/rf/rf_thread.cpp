/*
 * Polls the front end on a worker thread and feeds both RfShared and the main thread. execute sets
 * up IQ capture, resets the views, then loops: on each turn it takes the driver again and runs a
 * status pass followed by a work pass. status_pass follows the lock codes through stable_ and
 * lock_change_tick_, and on relock it sets relayout_, redoes the capture set-up and resets the
 * views. work_pass switches between an IQ burst and an echo/spectrum read while stable, then hands
 * reads_ to update_rf_display through a blocking call. Samples, echoes and spectra reach the views
 * through RfShared, not through that call.
 */
#include "frontend/rf/rf_thread.h"

#include <chrono>
#include <thread>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

// A receiver gone or a front end unlocked gives nothing to pace the loop.
constexpr int kIdleWaitMs = 10;
// Two properties of the demodulator read at each capture set-up: the mode
// and the TS output, for the driver's trace.
constexpr int kModeProperty = 0x100A, kTsProperty = 0x1001;

// Both the demodulator and the FEC must report a positive lock.
bool locked(const FrontEndStatus& s) {
    return s.demod_lock > 0 && s.fec_lock > 0;
}

}  // namespace

RFThread::RFThread(std::function<FrontEndDriver*()> front_end, RfShared& shared,
                   MainThreadCaller& caller, RfDisplayPort display, RfThreadOptions options)
    : front_end_(std::move(front_end)),
      shared_(shared),
      caller_(caller),
      display_(std::move(display)),
      clock_(options.clock ? options.clock : &steady_),
      sleep_(std::move(options.sleep_ms)) {
    // Cleared before start so the flag reads false for the whole time execute runs. execute sets
    // it true as it leaves.
    shared_.rf_thread_done = false;
    set_priority(ThreadPriority::Idle);
    // Started last because execute uses every member set above.
    start("zentrio-rf");
}

RFThread::~RFThread() {
    // Stops and joins the loop before the members it uses are destroyed.
    terminate();
    wait_for();
}

// work_pass treats false as a refresh that did not happen and keeps relayout_ set.
bool RFThread::call(const std::function<void()>& fn) {
    return caller_.call(fn);
}

void RFThread::sleep_ms(int ms) {
    if (sleep_) {
        sleep_(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// The status is read first because the capture point depends on the standard. Clearing the old
// points before storing rc means the views never mix points from two set-ups. A negative rc is
// kept in RfShared and stops every later burst. The first burst here reads without the 10 ms gaps.
void RFThread::capture_setup(FrontEndDriver& fe) {
    fe.read_status(reads_.status);
    const int point = reads_.status.standard == standard::kDvbT2 ? kT2CapturePoint : kCapturePoint;
    const int rc = fe.iq_capture_setup(point);
    (void)fe.read_register(kModeProperty);
    (void)fe.read_register(kTsProperty);
    shared_.clear_iq();
    shared_.set_iq_status(rc);
    if (rc < 0) return;
    for (int n = 0; n < kIqBurst && !terminated(); ++n) {
        IqPoint p;
        const int r = fe.read_iq_sample(p.i, p.q);
        shared_.set_iq_status(r);
        if (r != 0) break;
        shared_.push_iq(p);
    }
}

// The first pass has nothing to compare with. Later passes count any change of either lock code. A
// change while stable starts the unstable period. A change while unstable that ends with both
// locks held is a relock. For example, with fec_lock dropping from 1 to 0 and coming back to 1,
// the drop starts the timer and the return does the relock.
void RFThread::status_pass(FrontEndDriver& fe, bool& first) {
    FrontEndStatus s;
    fe.read_status(s);
    reads_.status = s;
    if (first) {
        first = false;
        // A run that starts without lock waits for it like a relock.
        if (!locked(s)) {
            stable_ = false;
            lock_change_tick_ = now();
        }
    } else if (s.demod_lock != prev_demod_lock_ || s.fec_lock != prev_fec_lock_) {
        if (stable_) {
            lock_change_tick_ = now();
            stable_ = false;
        } else if (locked(s)) {
            relayout_ = true;
            stable_ = true;
            capture_setup(fe);
            // capture_setup has just read the status again, so the views are reset with that newer
            // copy, taken by value for the call.
            const FrontEndStatus status = reads_.status;
            call([this, status] {
                if (display_.reset_rf_views) display_.reset_rf_views(status);
            });
        }
    }
    prev_demod_lock_ = s.demod_lock;
    prev_fec_lock_ = s.fec_lock;
}

void RFThread::read_iq_burst(FrontEndDriver& fe) {
    // A negative status is left by a failed capture set-up or by a failed sample read. The 10 ms
    // gaps make a full burst of 20 take at least 200 ms.
    if (shared_.iq_status() < 0) return;  // no capture on this receiver
    for (int n = 0; n < kIqBurst && !terminated(); ++n) {
        IqPoint p;
        const int rc = fe.read_iq_sample(p.i, p.q);
        shared_.set_iq_status(rc);
        if (rc != 0) return;
        shared_.push_iq(p);
        sleep_ms(kIqGapMs);
    }
}

// Terrestrial standards read echoes, where a positive status counts as one set. Others read
// equalizer taps, where a positive status is the tap count. The spectrum is only read while the
// views report the FFT page in rf_subpage.
void RFThread::read_profile(FrontEndDriver& fe) {
    const FrontEndStatus& s = reads_.status;
    EchoBuffer b;
    if (is_terrestrial(s.standard)) {
        b.status = fe.read_echoes(b.echoes);
        b.count = b.status > 0 ? 1 : 0;
    } else {
        b.equalizer = true;
        b.status = fe.read_equalizer(b.taps);
        b.count = b.status > 0 ? b.status : 0;
    }
    shared_.put_echoes(b);
    if (shared_.rf_subpage.load() != kFftPage || terminated()) return;
    call([this] {
        if (display_.show_buffering) display_.show_buffering();
    });
    SpectrumRead r;
    r.status = fe.read_spectrum(is_terrestrial(s.standard), r.spectrum);
    shared_.put_spectrum(r);
}

// The PLP list and FEF status are reset on every pass, so a non-T2 standard leaves none behind.
// MER is only read for terrestrial standards and is -1 otherwise.
void RFThread::read_display_values(FrontEndDriver& fe) {
    RfReads& r = reads_;
    const FrontEndStatus& s = r.status;
    r.cber_status = fe.read_cber(r.cber_mantissa, r.cber_exponent);
    r.mer_status = is_terrestrial(s.standard) ? fe.read_mer(r.mer_db) : -1;
    r.plps.clear();
    r.fef_status = -1;
    if (s.standard != standard::kDvbT2) return;
    if (s.t2_fef_present == 1) r.fef_status = fe.read_t2_fef(r.fef);
    for (int k = 0; k < s.t2_num_plp && !terminated(); ++k) {
        PlpRead p;
        p.status = fe.read_plp_info(k, p.info);
        r.plps.push_back(p);
    }
}

// phase_ starts at 2, so the first stable pass reads IQ samples and the next one reads the
// profile.
void RFThread::work_pass(FrontEndDriver& fe) {
    if (stable_) {
        phase_ = phase_ == 1 ? 2 : 1;
        if (phase_ == 1) {
            read_iq_burst(fe);
        } else {
            read_profile(fe);
        }
    } else {
        sleep_ms(kIdleWaitMs);
    }
    if (terminated()) return;
    // The unsigned difference stays right across a tick wraparound. Within 500 ms of a lock
    // change, refreshes still run with stable false and the fresh status, but with the CBER, MER,
    // FEF and PLP reads of the last stable pass.
    if (!stable_ && now() - lock_change_tick_ >= kUnstableDisplayMs) return;
    // An unstable refresh only reports the lock state.
    if (stable_) read_display_values(fe);
    const bool relayout = relayout_, stable = stable_;
    if (!call([this, relayout, stable] {
            if (display_.update_rf_display) display_.update_rf_display(relayout, stable, reads_);
        }))
        return;
    // relayout_ is cleared only after a stable refresh that went through, so a relayout request
    // survives unstable or failed refreshes.
    if (stable) relayout_ = false;
}

void RFThread::execute() {
    // Without a driver the views are still reset, with a default status.
    if (FrontEndDriver* fe = front_end_()) capture_setup(*fe);
    const FrontEndStatus status = reads_.status;
    call([this, status] {
        if (display_.reset_rf_views) display_.reset_rf_views(status);
    });
    bool first = true;
    bool status_turn = true;
    while (!terminated()) {
        // The driver is asked for again on every turn, so a receiver can come and go during a run.
        // While it is gone, status_turn keeps its value.
        FrontEndDriver* fe = front_end_();
        if (!fe) {
            sleep_ms(kIdleWaitMs);
            continue;
        }
        if (status_turn) {
            const bool was_first = first;
            status_pass(*fe, first);
            // The very first pass goes on as a work pass.
            if (!was_first) {
                status_turn = false;
                continue;
            }
        }
        status_turn = true;
        work_pass(*fe);
    }
    shared_.rf_thread_done = true;
}

}  // namespace zentrio::frontend
