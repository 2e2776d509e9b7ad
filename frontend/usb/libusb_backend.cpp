/*
 * Adapts libusb-1.0 to the UsbBackend, UsbDevice and UsbBulkTransfer interfaces.
 * make_libusb_backend creates one libusb context that the backend owns and hands to every device
 * and transfer it creates. enumerate wraps each listed device; open and select_alt_setting then
 * give a handle with interface 0 claimed, and control, bulk and asynchronous requests go over that
 * handle. Transfer completions and hot-plug notices are delivered only while libusb events run
 * (poll, wait, a transfer's destructor or handle_events), on the thread making that call. The
 * backend's destructor exits the context that its devices and transfers use.
 */
#include "frontend/usb/libusb_backend.h"

#include <libusb.h>

#include <atomic>
#include <chrono>

namespace zentrio::frontend {
namespace {

// Claiming, releasing, switching settings and reading descriptors all use this single interface.
constexpr int kInterface = 0;

// Splits the timeout into seconds and microseconds, so 1500 ms becomes {1, 500000}. With
// `completed` given, libusb may return early once that flag is set. Bulk-transfer callbacks and
// hot-plug callbacks run inside this call.
void run_events(libusb_context* ctx, int timeout_ms, int* completed = nullptr) {
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    libusb_handle_events_timeout_completed(ctx, &tv, completed);
}

// A reusable asynchronous bulk transfer on one endpoint. submit moves Idle to Pending, done moves
// Pending to Completed or Failed, and collect returns Completed to Idle. The caller's buffer must
// stay valid while the transfer is Pending.
class LibusbTransfer final : public UsbBulkTransfer {
public:
    LibusbTransfer(libusb_context* ctx, libusb_device_handle* h, uint8_t ep)
        : ctx_(ctx), handle_(h), ep_(ep), xfer_(libusb_alloc_transfer(0)) {}
    // Keeps running events in 100 ms slices until the callback has left Pending, so libusb never
    // calls done on a freed object.
    ~LibusbTransfer() override {
        cancel();
        while (state_ == State::Pending) run_events(ctx_, 100);
        libusb_free_transfer(xfer_);
    }
    // A second submit is refused while one is pending, but a Failed or Completed transfer can be
    // resubmitted. The timeout of 0 means libusb never times it out.
    bool submit(uint8_t* buffer, size_t length) override {
        if (!xfer_ || state_ == State::Pending) return false;
        libusb_fill_bulk_transfer(xfer_, handle_, ep_, buffer, int(length), &LibusbTransfer::done,
                                  this, 0);
        // Set before submission so that a callback run by another thread's event handling cannot
        // be overwritten afterwards.
        state_ = State::Pending;
        if (libusb_submit_transfer(xfer_) != 0) {
            state_ = State::Failed;
            return false;
        }
        return true;
    }
    // Never blocks: a zero-timeout event pass may run done and change state_ before it is read.
    State poll() override {
        if (state_ == State::Pending) run_events(ctx_, 0);
        return state_;
    }
    // Yields the byte count once per completion. It returns -1 while Pending, Failed or Idle, and
    // a Failed state is left as it is.
    long collect() override {
        if (state_ != State::Completed) return -1;
        state_ = State::Idle;
        return xfer_->actual_length;
    }
    // Runs events in 10 ms slices for at most timeout_ms and reports nothing, so callers check
    // poll afterwards; the transfer may still be Pending.
    void wait(int timeout_ms) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (state_ == State::Pending && std::chrono::steady_clock::now() < end)
            run_events(ctx_, 10);
    }
    // Only requests cancellation: the state stays Pending until an event pass runs done, which
    // then marks it Failed.
    void cancel() override {
        if (state_ == State::Pending) libusb_cancel_transfer(xfer_);
    }

private:
    // Any status other than completed (timeout, cancel, stall, device gone) becomes Failed; state_
    // is atomic because poll may read it from another thread.
    static void LIBUSB_CALL done(libusb_transfer* t) {
        auto* self = static_cast<LibusbTransfer*>(t->user_data);
        self->state_ =
            t->status == LIBUSB_TRANSFER_COMPLETED ? State::Completed : State::Failed;
    }
    libusb_context* ctx_;
    libusb_device_handle* handle_;
    uint8_t ep_;
    libusb_transfer* xfer_;
    std::atomic<State> state_{State::Idle};
};

// The low two bits of bmAttributes hold the USB transfer type (0 control, 1 isochronous, 2 bulk, 3
// interrupt), cast straight to EndpointType.
EndpointType type_of(uint8_t attributes) { return EndpointType(attributes & 3); }

class LibusbDevice final : public UsbDevice {
public:
    // Takes its own reference, so the device stays valid after enumerate frees the list. The
    // identity comes from the descriptor without opening the device; if that read fails, ep0_size_
    // keeps 64.
    LibusbDevice(libusb_context* ctx, libusb_device* dev) : ctx_(ctx), dev_(libusb_ref_device(dev)) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(dev_, &d) == 0) {
            id_.vendor_id = d.idVendor;
            id_.product_id = d.idProduct;
            product_index_ = d.iProduct;
            ep0_size_ = d.bMaxPacketSize0;
        }
    }
    ~LibusbDevice() override {
        close();
        libusb_unref_device(dev_);
    }
    // Opening again is a no-op. The product string can be read only with a handle, so
    // friendly_name is filled here rather than in the constructor.
    bool open() override {
        if (handle_) return true;
        if (libusb_open(dev_, &handle_) != 0) {
            handle_ = nullptr;
            return false;
        }
        unsigned char name[256] = {};
        if (product_index_ &&
            libusb_get_string_descriptor_ascii(handle_, product_index_, name, sizeof name) > 0)
            id_.friendly_name = reinterpret_cast<char*>(name);
        return true;
    }
    void close() override {
        if (!handle_) return;
        // The claim is dropped with the handle, so after a later open, select_alt_setting claims
        // the interface again.
        if (claimed_) libusb_release_interface(handle_, kInterface);
        claimed_ = false;
        libusb_close(handle_);
        handle_ = nullptr;
    }
    bool is_open() const override { return handle_ != nullptr; }
    bool reset() override {
        if (!handle_) return false;
        const int rc = libusb_reset_device(handle_);
        // NOT_FOUND is checked before the success test: after such a reset the handle is closed,
        // is_open turns false, and the call still returns false.
        if (rc == LIBUSB_ERROR_NOT_FOUND) close();  // re-enumerated: open anew
        return rc == 0;
    }
    UsbDeviceIdentity identity() const override { return id_; }
    // interface0 loads the active configuration into config_ and release frees it; each query
    // pairs the two calls. A device with no configuration or no interface reports 0 settings.
    int alt_setting_count() const override {
        const libusb_interface* itf = interface0();
        const int n = itf ? itf->num_altsetting : 0;
        release();
        return n;
    }
    // Entry 0 is always a synthetic control endpoint at address 0 with the descriptor's ep0 size,
    // and the setting's own endpoints follow it. An alt out of range gives an empty list. The
    // 0x7FF mask drops the high-bandwidth bits, so 0x1400 gives 1024.
    std::vector<UsbEndpointInfo> endpoints(int alt) const override {
        std::vector<UsbEndpointInfo> out;
        const libusb_interface* itf = interface0();
        if (itf && alt >= 0 && alt < itf->num_altsetting) {
            out.push_back({0x00, EndpointType::Control, ep0_size_});
            const libusb_interface_descriptor& d = itf->altsetting[alt];
            for (int e = 0; e < d.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = d.endpoint[e];
                out.push_back({ep.bEndpointAddress, type_of(ep.bmAttributes),
                               uint16_t(ep.wMaxPacketSize & 0x7FF)});
            }
        }
        release();
        return out;
    }
    // Needs an open handle. Interface 0 is claimed on the first call only, with any kernel driver
    // detached automatically where libusb supports it.
    bool select_alt_setting(int alt) override {
        if (!handle_) return false;
        if (!claimed_) {
            libusb_set_auto_detach_kernel_driver(handle_, 1);
            if (libusb_claim_interface(handle_, kInterface) != 0) return false;
            claimed_ = true;
        }
        return libusb_set_interface_alt_setting(handle_, kInterface, alt) == 0;
    }
    int control_transfer(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                         uint8_t* data, uint16_t length, int timeout_ms) override {
        if (!handle_) return -1;
        // `type` is bmRequestType, whose direction bit decides whether `data` is read or written.
        // Every libusb error is folded into -1.
        const int n = libusb_control_transfer(handle_, type, request, value, index, data, length,
                                              unsigned(timeout_ms));
        return n < 0 ? -1 : n;
    }
    std::unique_ptr<UsbBulkTransfer> make_bulk_transfer(uint8_t endpoint) override {
        if (!handle_) return nullptr;
        return std::make_unique<LibusbTransfer>(ctx_, handle_, endpoint);
    }
    long bulk_read(uint8_t endpoint, uint8_t* buffer, size_t length, int timeout_ms) override {
        if (!handle_) return -1;
        int got = 0;
        const int rc = libusb_bulk_transfer(handle_, endpoint, buffer, int(length), &got,
                                            unsigned(timeout_ms));
        // A timeout is not an error: the bytes that arrived before it are returned, possibly 0.
        return rc == 0 || rc == LIBUSB_ERROR_TIMEOUT ? got : -1;
    }
    void abort_endpoint(uint8_t endpoint) override {
        // Only clears a halt; transfers in flight are not cancelled here.
        if (handle_) libusb_clear_halt(handle_, endpoint);
    }

private:
    // Leaves the descriptor in config_ for release to free; config_ is mutable because this runs
    // from const queries.
    const libusb_interface* interface0() const {
        if (libusb_get_active_config_descriptor(dev_, &config_) != 0 || !config_) {
            config_ = nullptr;
            return nullptr;
        }
        return config_->bNumInterfaces > 0 ? &config_->interface[kInterface] : nullptr;
    }
    void release() const {
        if (config_) libusb_free_config_descriptor(config_);
        config_ = nullptr;
    }

    libusb_context* ctx_;
    libusb_device* dev_;
    libusb_device_handle* handle_ = nullptr;
    mutable libusb_config_descriptor* config_ = nullptr;
    UsbDeviceIdentity id_;
    uint8_t product_index_ = 0;
    uint16_t ep0_size_ = 64;
    bool claimed_ = false;
};

class LibusbBackend final : public UsbBackend {
public:
    explicit LibusbBackend(libusb_context* ctx) : ctx_(ctx) {}
    ~LibusbBackend() override {
        // Callbacks are deregistered before the context they belong to is exited.
        if (hotplug_registered_) libusb_hotplug_deregister_callback(ctx_, hotplug_);
        libusb_exit(ctx_);
    }
    std::vector<std::unique_ptr<UsbDevice>> enumerate() override {
        std::vector<std::unique_ptr<UsbDevice>> out;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &list);
        // A negative count from libusb skips the loop and gives an empty list.
        for (ssize_t i = 0; i < n; ++i) out.push_back(std::make_unique<LibusbDevice>(ctx_, list[i]));
        // Unreferencing while freeing is fine because each wrapper already holds its own
        // reference.
        if (list) libusb_free_device_list(list, 1);
        return out;
    }
    void set_notice_handler(NoticeHandler handler) override {
        handler_ = std::move(handler);
        // The handler is replaced on every call, but registration happens once and only where
        // hot-plug is supported. Without the enumerate flag, devices already attached raise no
        // arrival.
        if (hotplug_registered_ || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return;
        const int events =
            LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        hotplug_registered_ =
            libusb_hotplug_register_callback(ctx_, events, LIBUSB_HOTPLUG_NO_FLAGS,
                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                             LIBUSB_HOTPLUG_MATCH_ANY, &LibusbBackend::notice,
                                             this, &hotplug_) == LIBUSB_SUCCESS;
    }
    void handle_events(int timeout_ms) override { run_events(ctx_, timeout_ms); }

private:
    // Fills only the vendor and product ids, so the notice's friendly name stays empty.
    static int LIBUSB_CALL notice(libusb_context*, libusb_device* dev, libusb_hotplug_event ev,
                                  void* user) {
        auto* self = static_cast<LibusbBackend*>(user);
        if (!self->handler_) return 0;
        UsbNotice n{ev == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? UsbNotice::Kind::Arrival
                                                               : UsbNotice::Kind::Removal,
                    {}};
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(dev, &d) == 0) {
            n.identity.vendor_id = d.idVendor;
            n.identity.product_id = d.idProduct;
        }
        self->handler_(n);
        return 0;  // stay registered
    }
    libusb_context* ctx_;
    NoticeHandler handler_;
    libusb_hotplug_callback_handle hotplug_{};
    bool hotplug_registered_ = false;
};

}  // namespace

std::unique_ptr<UsbBackend> make_libusb_backend() {
    libusb_context* ctx = nullptr;
    // Each backend gets its own context; null is returned when init fails.
    if (libusb_init(&ctx) != 0) return nullptr;
    return std::make_unique<LibusbBackend>(ctx);
}

}  // namespace zentrio::frontend
