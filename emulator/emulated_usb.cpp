/*
 * Emulates a USB host for the front-end driver. The backend keeps plugged devices as ports holding
 * a shared EmulatedDeviceState, queues arrival and removal notices, and hands them to a handler
 * from handle_events(). enumerate() wraps each port's state in a handle. The handle opens
 * according to the spec's failure settings, routes control transfers to the firmware, and routes
 * bulk traffic to the firmware's BulkSource for endpoints of the selected alternate setting.
 * Handles and transfers keep the shared state, so after an unplug they see it detached and fail.
 */
#include "emulator/emulated_usb.h"

#include <algorithm>

namespace zentrio::emulator {
namespace {

using frontend::UsbBulkTransfer;

class EmulatedTransfer final : public UsbBulkTransfer {
  public:
    EmulatedTransfer(std::shared_ptr<EmulatedDeviceState> dev, BulkSource* src)
        : dev_(std::move(dev)), src_(src) {}
    // A pending request is withdrawn before req_ goes away with the transfer.
    ~EmulatedTransfer() override { cancel(); }
    bool submit(uint8_t* buffer, size_t length) override {
        // One request at a time per transfer; a detached device refuses new ones.
        if (!dev_->attached || req_.state == BulkRequest::State::Pending) return false;
        // The request restarts with nothing filled.
        req_ = {buffer, length, 0, BulkRequest::State::Idle};
        return src_->submit(req_);
    }
    State poll() override {
        // A request makes progress only when polled or waited on.
        if (req_.state == BulkRequest::State::Pending) src_->service();
        // An unplug during a transfer cancels it.
        if (!dev_->attached && req_.state == BulkRequest::State::Pending) cancel();
        return state();
    }
    long collect() override {
        // The filled count can be taken once: the request returns to Idle, and a second collect
        // gives -1.
        if (req_.state != BulkRequest::State::Completed) return -1;
        req_.state = BulkRequest::State::Idle;
        return long(req_.filled);
    }
    void wait(int timeout_ms) override {
        if (req_.state == BulkRequest::State::Pending) src_->wait(req_, timeout_ms);
    }
    void cancel() override {
        if (req_.state == BulkRequest::State::Pending) src_->cancel(req_);
    }

  private:
    State state() const {
        switch (req_.state) {
            case BulkRequest::State::Pending:
                return State::Pending;
            case BulkRequest::State::Completed:
                return State::Completed;
            case BulkRequest::State::Failed:
                return State::Failed;
            default:
                return State::Idle;
        }
    }
    std::shared_ptr<EmulatedDeviceState> dev_;
    BulkSource* src_;
    BulkRequest req_;
};

class EmulatedHandle final : public frontend::UsbDevice {
  public:
    explicit EmulatedHandle(std::shared_ptr<EmulatedDeviceState> s) : s_(std::move(s)) {}
    // The failing-open count sits in the shared state, so a device set to fail several opens uses
    // them up across all handles.
    bool open() override {
        if (open_) return true;
        std::lock_guard lock(s_->mutex);
        if (!s_->attached || s_->spec.never_opens) return false;
        if (s_->opens_failing_left > 0) {
            --s_->opens_failing_left;
            return false;
        }
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }
    // An open handle counts as closed once the device is detached.
    bool is_open() const override { return open_ && s_->attached; }
    bool reset() override { return s_->attached; }
    UsbDeviceIdentity identity() const override { return s_->spec.identity; }
    int alt_setting_count() const override { return int(s_->spec.alt_settings.size()); }
    std::vector<UsbEndpointInfo> endpoints(int alt) const override {
        if (alt < 0 || alt >= alt_setting_count()) return {};
        return s_->spec.alt_settings[size_t(alt)];
    }
    bool select_alt_setting(int alt) override {
        // Alternate settings that the spec lists as refused fail even though they exist.
        if (!is_open() || alt < 0 || alt >= alt_setting_count() ||
            s_->spec.refused_alt_settings.count(alt))
            return false;
        alt_ = alt;
        return true;
    }
    int control_transfer(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                         uint8_t* data, uint16_t length, int) override {
        // The timeout is ignored; the firmware answers at once.
        if (!is_open() || !s_->firmware) return -1;
        return s_->firmware->control(type, request, value, index, data, length);
    }
    std::unique_ptr<UsbBulkTransfer> make_bulk_transfer(uint8_t endpoint) override {
        BulkSource* src = source(endpoint);
        if (!src) return nullptr;
        return std::make_unique<EmulatedTransfer>(s_, src);
    }
    long bulk_read(uint8_t endpoint, uint8_t* buffer, size_t length, int timeout_ms) override {
        BulkSource* src = source(endpoint);
        if (!src) return -1;
        BulkRequest r{buffer, length, 0, BulkRequest::State::Idle};
        if (!src->submit(r)) return -1;
        src->wait(r, timeout_ms);
        // A request still pending after the wait has timed out, and the call returns what arrived
        // rather than an error.
        if (r.state == BulkRequest::State::Pending) {
            src->cancel(r);  // timed out: what arrived so far
            return long(r.filled);
        }
        return r.state == BulkRequest::State::Failed ? -1 : long(r.filled);
    }
    void abort_endpoint(uint8_t) override {}

  private:
    // The endpoint must belong to the selected alternate setting.
    BulkSource* source(uint8_t endpoint) {
        // Alternate setting 0 of the receiver spec has only the control endpoint, so its bulk
        // endpoints work only after select_alt_setting(1).
        if (!is_open() || !s_->firmware) return nullptr;
        const auto eps = endpoints(alt_);
        const bool present = std::any_of(eps.begin(), eps.end(), [&](const UsbEndpointInfo& e) {
            return e.address == endpoint && e.type == EndpointType::Bulk;
        });
        return present ? s_->firmware->bulk_source(endpoint) : nullptr;
    }
    std::shared_ptr<EmulatedDeviceState> s_;
    bool open_ = false;
    int alt_ = 0;
};

}  // namespace

EmulatedDeviceSpec kiro_device_spec(const std::string& friendly_name) {
    EmulatedDeviceSpec s;
    s.identity = {0x04B4, 0x2021, friendly_name};
    // Alternate setting 0 holds just the 64-byte control endpoint; setting 1 adds bulk endpoint
    // 0x02 and the stream endpoint, both with 512-byte packets.
    const UsbEndpointInfo ep0{0x00, EndpointType::Control, 64};
    s.alt_settings = {
        {ep0},
        {ep0, {0x02, EndpointType::Bulk, 512}, {kStreamEndpoint, EndpointType::Bulk, 512}},
    };
    return s;
}

int EmulatedUsbBackend::plug(EmulatedDeviceSpec spec, std::shared_ptr<EmulatedFirmware> fw) {
    auto state = std::make_shared<EmulatedDeviceState>();
    // The failing-open count lives in the shared state, so handles from later enumerations
    // continue it.
    state->opens_failing_left = spec.failing_opens;
    const UsbDeviceIdentity id = spec.identity;
    state->spec = std::move(spec);
    state->firmware = std::move(fw);
    // The firmware is told of the attachment before the port appears in enumerate().
    if (state->firmware) state->firmware->set_attached(true);
    std::lock_guard lock(mutex_);
    ports_.push_back({next_port_, state});
    notices_.push_back({frontend::UsbNotice::Kind::Arrival, id});
    // Port numbers only grow, so an unplugged port's number is never reused.
    return next_port_++;
}

void EmulatedUsbBackend::unplug(int port) {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(ports_.begin(), ports_.end(), [&](const Port& p) { return p.id == port; });
    // An unknown or already unplugged port is ignored.
    if (it == ports_.end()) return;
    // Handles and transfers holding this state see the detach at their next call.
    it->state->attached = false;
    if (it->state->firmware) it->state->firmware->set_attached(false);
    notices_.push_back({frontend::UsbNotice::Kind::Removal, it->state->spec.identity});
    ports_.erase(it);
}

bool EmulatedUsbBackend::plugged(int port) const {
    std::lock_guard lock(mutex_);
    return std::any_of(ports_.begin(), ports_.end(), [&](const Port& p) { return p.id == port; });
}

std::vector<std::unique_ptr<frontend::UsbDevice>> EmulatedUsbBackend::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<std::unique_ptr<frontend::UsbDevice>> out;
    // Each call makes fresh handles, closed and on alternate setting 0, that share the port's
    // state.
    for (const Port& p : ports_) out.push_back(std::make_unique<EmulatedHandle>(p.state));
    return out;
}

void EmulatedUsbBackend::set_notice_handler(NoticeHandler handler) {
    std::lock_guard lock(mutex_);
    // Devices already plugged are not announced, as with a hotplug
    // registration on real hardware: the start-up opens them itself, and an
    // arrival handled meanwhile would initialise the front end twice.
    if (!handler_) notices_.clear();
    handler_ = std::move(handler);
}

void EmulatedUsbBackend::handle_events(int) {
    // Notices are taken one at a time under the lock and the handler runs outside it, so the
    // handler may plug, unplug or enumerate. A handler replaced meanwhile is used from the next
    // notice. The timeout is ignored, and the loop returns once the queue is empty.
    for (;;) {
        frontend::UsbNotice n;
        NoticeHandler h;
        {
            std::lock_guard lock(mutex_);
            if (notices_.empty()) return;
            n = notices_.front();
            notices_.pop_front();
            h = handler_;
        }
        if (h) h(n);
    }
}

}  // namespace zentrio::emulator
