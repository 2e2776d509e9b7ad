/*
 * Opens an emulated receiver in the program's start-up order and tunes one channel. open() splits
 * "PLAN#CHANNEL", loads the plan, and builds emulator time, the receiver, the driver and the
 * context. It then opens USB, starts the front end, starts DVB-T2 with the chips, reads the board
 * serial, tunes through tune_channel(), waits settle_ms, reads the status, switches the TS output
 * on and makes the stream endpoint. A failing step returns null and sets the message. facts()
 * reads the status again for a report.
 */
#include "emulator/receiver_session.h"

#include <cstdio>

#include "core/log_list.h"
#include "frontend/driver_interface/front_end_codes.h"

#ifndef ZENTRIO_SOURCE_DIR
// When the build gives no source directory, an empty one is passed to load_channel_plan.
#define ZENTRIO_SOURCE_DIR ""
#endif

namespace zentrio::emulator {

namespace sc = frontend::standard;

bool tune_channel(frontend::ReceiverContext& rx, const ChannelSpec& ch, int lock_timeout_ms,
                  std::string* error) {
    frontend::FrontEndDriver* fe = rx.front_end;
    if (!fe) {
        if (error) *error = "front end not initialised";
        return false;
    }
    // Bandwidth is set only for terrestrial standards and symbol rate only for the others. DVB-C
    // asks for automatic QAM, and DVB-T2 and DVB-S2 ask for PLP -1, while every other standard
    // uses 0.
    frontend::LockRequest r;
    r.standard = ch.standard;
    r.frequency = int(ch.frequency);
    if (frontend::is_terrestrial(ch.standard)) r.bandwidth_hz = ch.bandwidth_hz;
    if (!frontend::is_terrestrial(ch.standard)) r.symbol_rate_bps = ch.symbol_rate;
    if (ch.standard == sc::kDvbC) r.constellation = frontend::constellation::kQamAuto;
    r.plp = ch.standard == sc::kDvbT2 || ch.standard == sc::kDvbS2 ? -1 : 0;
    if (frontend::is_satellite(ch.standard)) {
        r.polarisation = ch.polarisation;
        r.band = ch.band;
        // The LNB is set before the standard switch: 13 V when polarisation is nonzero and 18 V
        // otherwise, with the tone taken from the band.
        fe->sat_voltage(ch.polarisation ? 13 : 18);
        fe->sat_tone(ch.band);
    }
    if (!fe->switch_to_standard(ch.standard, false)) {
        if (error) *error = "the front end refused the standard";
        return false;
    }
    int rc = fe->lock_to_carrier(r);
    // A result of 1 means lock, and above 1 it is the milliseconds spent negotiating; each of
    // these is traced and the call repeats until that count passes lock_timeout_ms. Any other
    // final value fails.
    while (rc > 1) {
        char line[64];
        std::snprintf(line, sizeof line, "Console Lock: Handshaking after %6d ms\n", rc);
        rx.driver_trace.emplace_back(line);
        if (rc > lock_timeout_ms) break;
        rc = fe->lock_to_carrier(r);
    }
    if (rc != 1) {
        if (error) *error = "Lock Error";
        return false;
    }
    return true;
}

std::unique_ptr<ReceiverSession> ReceiverSession::open(const std::string& spec, LogList& log,
                                                       std::string* error, SessionOptions options) {
    auto fail = [&](const std::string& m) -> std::unique_ptr<ReceiverSession> {
        if (error) *error = m;
        return nullptr;
    };
    // rfind splits at the last '#'. Without one, the whole spec is the plan path and the channel
    // key is "1".
    const size_t hash = spec.rfind('#');
    const std::string plan_path = spec.substr(0, hash);
    const std::string channel_key = hash == std::string::npos ? "1" : spec.substr(hash + 1);

    std::unique_ptr<ReceiverSession> s(new ReceiverSession);
    s->plan_ = std::make_shared<ChannelPlan>();
    std::string why;
    if (!load_channel_plan(plan_path, ZENTRIO_SOURCE_DIR, *s->plan_, &why)) return fail(why);
    s->channel_ = s->plan_->find(channel_key);
    if (!s->channel_) return fail("channel '" + channel_key + "' is not in the plan " + plan_path);
    // A channel whose stream could not be prepared is refused here, before any receiver is built.
    if (!s->channel_->stream_error.empty()) return fail(s->channel_->stream_error);

    // A given time is copied; otherwise real time runs on the session's own steady clock.
    s->time_ = std::make_unique<EmulatorTime>(options.time ? *options.time
                                                           : EmulatorTime::real(s->steady_));
    s->receiver_ = std::make_unique<EmulatedReceiver>(s->plan_, *s->time_, options.receiver);
    s->driver_ = std::make_unique<frontend::KiroFrontEnd>(driver_timing(*s->time_));
    s->context_ =
        std::make_unique<frontend::ReceiverContext>(s->receiver_->backend(), log, s->driver_.get());
    frontend::ReceiverContext& rx = *s->context_;
    const EmulatorTime* t = s->time_.get();
    // Driver sleeps go through emulator time, so they follow the emulated clock.
    rx.sleep_ms = [t](int ms) { t->sleep(int64_t(ms) * 1000); };

    // As the program's start-up: open, front-end start, DVB-T2 with the chips started.
    rx.usb_status = frontend::open_receiver(rx);
    rx.frontend_status = frontend::init_front_end(rx);
    // Both start-up steps run before either status is checked, as at the program's start-up; USB
    // errors are reported first.
    if (rx.usb_status != 0) return fail("USB Status: Error " + std::to_string(rx.usb_status));
    if (rx.frontend_status != 0)
        return fail("Device Status: Error " + std::to_string(rx.frontend_status));
    if (!rx.front_end->switch_to_standard(sc::kDvbT2, true))
        return fail("the front end did not start" +
                    (rx.driver_trace.empty() ? std::string() : ": " + rx.driver_trace.back()));
    // The serial is filled only when the board info could be read, and stays empty otherwise.
    if (const auto info = frontend::read_board_info(rx)) s->serial_ = frontend::board_serial(*info);

    if (!tune_channel(rx, *s->channel_, options.lock_timeout_ms, &why)) {
        const std::string detail = s->receiver_->model().last_error();
        // The model's last error, when there is one, is appended to the lock failure.
        return fail(why + (detail.empty() ? "" : ": " + detail));
    }
    rx.wait(options.settle_ms);
    rx.front_end->read_status(rx.status);
    // ts_mode(3) must return 3 for the stream output to count as switched on.
    if (rx.front_end->ts_mode(3) != 3) return fail("GPIF Error");
    frontend::set_rf_path(rx, rx.status.standard);

    // 0: the reader sizes its transfers by the stream's rate.
    int ppt = std::max(options.packets_per_transfer, 0);
    const int mps = std::max<int>(rx.stream_endpoint->max_packet_size, 1);
    if (int64_t(ppt) * mps > frontend::kMaxTransferBytes) ppt = frontend::kMaxTransferBytes / mps;
    s->packets_per_transfer_ = ppt;
    // With 0, the context keeps its own transfer sizing.
    if (ppt > 0) rx.packets_per_transfer = ppt;
    s->endpoint_ = frontend::make_stream_endpoint(rx);
    if (!s->endpoint_) return fail("no stream endpoint");
    return s;
}

ReceiverSession::~ReceiverSession() {
    endpoint_.reset();  // before the device it reads from
}

ReceiverFacts ReceiverSession::facts() {
    ReceiverFacts f;
    frontend::ReceiverContext& rx = *context_;
    f.usb_status = rx.usb_status;
    f.frontend_status = rx.frontend_status;
    f.device_description = rx.device_description;
    f.board_serial = serial_;
    f.channel = channel_->id;
    if (rx.front_end) rx.front_end->read_status(rx.status);
    f.status = rx.status;
    // Locked needs both demodulator and FEC lock.
    f.locked = rx.status.demod_lock == 1 && rx.status.fec_lock == 1;
    f.fifo_dropped_packets = receiver_->device().dropped_packets();
    return f;
}

}  // namespace zentrio::emulator
