/*
 * Implements the emulated USB controller's two paths. control() logs every request and passes
 * valid vendor requests to handle(), which bridges I2C transfers to the bus, keeps the port and
 * output-enable bytes and switches the GPIF read, clock and CTL state. On the stream path, which
 * runs under stream_mutex_, service() turns elapsed emulator time into byte credit at the source's
 * rate, makes whole 188-byte packets and hands them to deliver(). deliver() fills pending requests
 * in submit order and spills the rest into the FIFO, which submit() and drain_fifo() hand to later
 * requests. wait() alternates service() and sleeps until the request leaves Pending or the timeout
 * passes.
 */
#include "emulator/kiro_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frontend/usb/cypress_bridge.h"

namespace zentrio::emulator {
namespace {

namespace vr = frontend::vendor_request;
namespace gv = frontend::gpif_value;
// kPacket is the transport stream packet size; pacing, FIFO overflow and the dropped count all
// work in these units. Control data stages longer than kStageMax are refused before dispatch.
constexpr size_t kPacket = 188;
constexpr int kStageMax = 64;

}  // namespace

// The bus takes 7-bit addresses, so the 8-bit forms are shifted right: the default EEPROM address
// 0xA2 becomes 0x51, and the sensor's 0x92 becomes 0x49.
KiroDevice::KiroDevice(EmulatorTime time, std::shared_ptr<std::recursive_mutex> mutex,
                       KiroOptions options)
    : time_(std::move(time)), mutex_(std::move(mutex)), options_(std::move(options)) {
    if (options_.temperature_sensor)
        bus_.attach(0x92 >> 1, std::make_shared<TemperatureSensor>(), false);
    if (options_.eeprom)
        bus_.attach(options_.eeprom_address >> 1, std::make_shared<BoardEeprom>(options_.serial),
                    false);
}

void KiroDevice::set_ts_source(TsSource* source) {
    // Both locks are held so that neither a control request nor the stream path sees source_
    // change while using it; mutex_ is taken first, as the lock order requires.
    std::lock_guard lock(*mutex_);
    std::lock_guard stream(stream_mutex_);
    source_ = source;
}

BulkSource* KiroDevice::bulk_source(uint8_t endpoint) {
    return endpoint == kStreamEndpoint ? this : nullptr;
}

void KiroDevice::set_attached(bool attached) {
    std::lock_guard lock(*mutex_);
    std::lock_guard stream(stream_mutex_);
    attached_ = attached;
    // A detach fails every queued request, drops buffered data and stops the GPIF, so the next
    // attach starts with no stream until the host starts it again.
    if (!attached) {
        for (BulkRequest* r : pending_) r->state = BulkRequest::State::Failed;
        pending_.clear();
        fifo_.clear();
        streaming_ = false;
        gpif_reading_ = gpif_clock_ = false;
        ctl_enabled_ = false;
    }
}

bool KiroDevice::attached() const {
    return attached_;
}
bool KiroDevice::gpif_reading() const {
    return gpif_reading_;
}
bool KiroDevice::i2c_fast() const {
    std::lock_guard lock(*mutex_);
    return i2c_fast_;
}
uint64_t KiroDevice::dropped_packets() const {
    std::lock_guard stream(stream_mutex_);
    return dropped_;
}
std::vector<ControlRecord> KiroDevice::requests() const {
    std::lock_guard lock(*mutex_);
    return {log_.begin(), log_.end()};
}
void KiroDevice::clear_requests() {
    std::lock_guard lock(*mutex_);
    log_.clear();
}

// Only the register indexes 0x0A, 0x0B and 0x0D have slots; any other index gives -1 and the
// request is refused.
int KiroDevice::port_slot(uint16_t index) const {
    switch (index) {
        case 0x0A:
            return 0;
        case 0x0B:
            return 1;
        case 0x0D:
            return 2;
        default:
            return -1;
    }
}

uint8_t KiroDevice::port_value(char port) const {
    std::lock_guard lock(*mutex_);
    // The port letter becomes an index from 0x0A, so 'b' gives 0x0B, and 'c' gives 0x0C, which has
    // no slot and reads as 0.
    const int s = port_slot(uint16_t(0x0A + (port - 'a')));
    return s < 0 ? 0 : ports_[s];
}

uint8_t KiroDevice::output_enable(char port) const {
    std::lock_guard lock(*mutex_);
    const int s = port_slot(uint16_t(0x0A + (port - 'a')));
    return s < 0 ? 0 : oe_[s];
}

int KiroDevice::control(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length) {
    std::lock_guard lock(*mutex_);
    // Bit 7 of the request type gives the direction: set means the host reads the data stage.
    const bool in = (type & 0x80) != 0;
    ControlRecord rec{type, request, value, index, {}, false};
    if (!in && length) rec.data.assign(data, data + length);
    int rc = -1;
    // Only vendor requests, where type bits 0x60 equal 0x40, reach handle(), and only while
    // attached and with a data stage of at most kStageMax bytes; anything else returns -1 but is
    // still logged.
    if (attached_ && (type & 0x60) == 0x40 && length <= kStageMax)
        rc = handle(request, value, index, data, length, in);
    rec.ok = rc >= 0;
    // IN data is recorded after handling, and only the rc bytes actually answered.
    if (in && rc > 0) rec.data.assign(data, data + rc);
    if (log_.size() == kRequestLog) log_.pop_front();
    log_.push_back(std::move(rec));
    return rc;
}

int KiroDevice::handle(uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                       uint16_t length, bool in) {
    switch (request) {
        case vr::kI2cWrite: {
            // The write layout is [address, count, payload...], and length must equal count + 2: a
            // 5-byte stage carries 3 payload bytes. Success returns the whole stage length.
            if (in || length < 2 || size_t(data[1]) + 2 != length) return -1;
            I2cDevice* dev = bus_.find(data[0]);
            return dev && dev->write(data + 2, data[1]) ? length : -1;
        }
        case vr::kI2cReadStart:
        case vr::kI2cReadStartNoStop: {
            // The start layout is [address, count high, count low, index size, index...]. The
            // device is read at once into read_data_, and the following data requests collect it
            // in pieces.
            if (in || length < 4 || size_t(data[3]) + 4 != length) return -1;
            const size_t count = (size_t(data[1]) << 8) | data[2];
            I2cDevice* dev = bus_.find(data[0]);
            read_data_.assign(count, 0);
            read_pos_ = 0;
            read_no_stop_ = request == vr::kI2cReadStartNoStop;
            if (!dev || !dev->read(data + 4, data[3], read_data_.data(), count)) {
                // Clearing the buffer makes every later data request fail until a new start
                // succeeds.
                read_data_.clear();
                return -1;
            }
            return length;
        }
        case vr::kI2cReadData:
        case vr::kI2cReadDataNoStop: {
            const bool no_stop = request == vr::kI2cReadDataNoStop;
            // A data read must use the same stop variant as its start and must not pass the bytes
            // read: a 10-byte start can be collected as 4 then 6, and a third read fails.
            if (!in || no_stop != read_no_stop_ || read_pos_ + length > read_data_.size())
                return -1;
            std::memcpy(data, read_data_.data() + read_pos_, length);
            read_pos_ += length;
            return length;
        }
        case vr::kI2cSpeed:
            // Only value 7 is accepted; index 1 selects the fast bus and 0 the slow one.
            if (in || value != 7 || index > 1) return -1;
            i2c_fast_ = index == 1;
            return 0;
        case vr::kFirmwareVersion:
            if (!in || length != 2) return -1;
            data[0] = uint8_t(options_.firmware_version >> 8);
            data[1] = uint8_t(options_.firmware_version);
            return 2;
        case vr::kWritePort:
        case vr::kWriteOutputEnable: {
            const int s = port_slot(index);
            if (in || s < 0 || value > 0xFF) return -1;
            (request == vr::kWritePort ? ports_ : oe_)[s] = uint8_t(value);
            return 0;
        }
        case vr::kReadPort:
        case vr::kReadOutputEnable: {
            const int s = port_slot(index);
            if (!in || s < 0 || length != 1) return -1;
            data[0] = (request == vr::kReadPort ? ports_ : oe_)[s];
            return 1;
        }
        case vr::kGpif:
            if (in || index != 0) return -1;
            switch (value) {
                case gv::kStopRead: {
                    // The stream lock is needed because end_stream() touches the stream pipe;
                    // mutex_ is already held, which keeps the lock order.
                    std::lock_guard stream(stream_mutex_);
                    gpif_reading_ = false;
                    end_stream();
                    return 0;
                }
                case gv::kStartRead:
                    gpif_reading_ = true;
                    return 0;
                case gv::kClockOn:
                    gpif_clock_ = true;
                    return 0;
                case gv::kClockTristate:
                    gpif_clock_ = false;
                    return 0;
                case gv::kCtlTristate:
                    ctl_enabled_ = false;
                    return 0;
                case gv::kCtlEnable:
                    ctl_enabled_ = true;
                    return 0;
                default:
                    return -1;
            }
        default:
            return -1;
    }
}

bool KiroDevice::streaming_now(int64_t now) {
    // The source alone decides whether a stream is being output; the other three conditions come
    // from the firmware.
    return attached_ && gpif_reading_ && gpif_clock_ && source_ && source_->ts_active(now);
}

// The GPIF stopped: a read in progress ends short with what it holds.
void KiroDevice::end_stream() {
    // Requests holding some data complete short, while empty ones stay queued for the next stream.
    // Buffered bytes are discarded.
    streaming_ = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if ((*it)->filled > 0) {
            (*it)->state = BulkRequest::State::Completed;
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    fifo_.clear();
}

void KiroDevice::drain_fifo() {
    // Bytes go to the oldest request first, and each request completes as soon as it is full.
    while (!fifo_.empty() && !pending_.empty()) {
        BulkRequest& r = *pending_.front();
        const size_t n = std::min(fifo_.size(), r.length - r.filled);
        std::copy_n(fifo_.begin(), n, r.buffer + r.filled);
        fifo_.erase(fifo_.begin(), fifo_.begin() + long(n));
        r.filled += n;
        if (r.filled == r.length) {
            r.state = BulkRequest::State::Completed;
            pending_.pop_front();
        }
    }
}

void KiroDevice::deliver(const uint8_t* p, size_t n) {
    // Packets go straight into waiting requests, and only what is left over enters the FIFO.
    while (n > 0 && !pending_.empty()) {
        BulkRequest& r = *pending_.front();
        const size_t k = std::min(n, r.length - r.filled);
        std::memcpy(r.buffer + r.filled, p, k);
        r.filled += k;
        p += k;
        n -= k;
        if (r.filled == r.length) {
            r.state = BulkRequest::State::Completed;
            pending_.pop_front();
        }
    }
    if (n == 0) return;
    fifo_.insert(fifo_.end(), p, p + n);
    // Overflow: the oldest whole packets are lost.
    while (fifo_.size() > options_.fifo_bytes) {
        // Whole packets are removed from the front, so the newest data survives; each removal
        // counts as one dropped packet.
        fifo_.erase(fifo_.begin(), fifo_.begin() + long(std::min(kPacket, fifo_.size())));
        ++dropped_;
    }
}

void KiroDevice::service() {
    std::lock_guard stream(stream_mutex_);
    const int64_t now = time_.now_us();
    if (!streaming_now(now)) {
        // Clearing the flag makes the next active call resynchronise the source instead of
        // catching up the gap.
        streaming_ = false;
        return;
    }
    if (!streaming_) {
        // On the first active call the source jumps to now and the credit starts at zero, so no
        // packets are made yet.
        source_->skip_to(now);
        streaming_ = true;
        last_us_ = now;
        credit_ = 0;
        return;
    }
    const double rate = source_->ts_rate_bps();
    // Credit is counted in bytes: microseconds times bits per second divided by 8e6. For example,
    // 10 ms at 30 Mbit/s gives 37,500 bytes, which is 199 packets with 88 bytes kept for the next
    // call.
    credit_ += double(now - last_us_) * rate / 8e6;
    last_us_ = now;
    auto packets = int64_t(credit_ / double(kPacket));
    if (packets <= 0) return;
    credit_ -= double(packets) * double(kPacket);
    drain_fifo();
    const double packet_us = double(kPacket) * 8e6 / rate;
    // After a long time without a host read most of this would only
    // overflow the FIFO: those packets are lost without being made.
    size_t room = options_.fifo_bytes;
    // Room is the whole FIFO plus the space left in queued requests. With a 64 KiB FIFO and no
    // requests, 65536 / 188 + 1 = 349 packets are kept.
    for (const BulkRequest* r : pending_) room += r->length - r->filled;
    const auto useful = int64_t(room / kPacket) + 1;
    if (packets > useful) {
        dropped_ += uint64_t(packets - useful);
        // The source skips ahead past the discarded packets, so the ones made are the latest.
        source_->skip_to(int64_t(double(now) - double(useful) * packet_us));
        packets = useful;
    }
    uint8_t pkt[kPacket];
    for (int64_t k = 0; k < packets; ++k) {
        // Each packet gets its own emission time, packet_us apart, with the last one at now.
        const auto emit = int64_t(double(now) - double(packets - 1 - k) * packet_us);
        source_->next_packet(pkt, emit);
        deliver(pkt, kPacket);
    }
}

bool KiroDevice::submit(BulkRequest& r) {
    std::lock_guard stream(stream_mutex_);
    if (!attached_) return false;
    // Resetting filled lets a request buffer be reused. Draining right after queuing hands any
    // buffered bytes to the new request at once.
    r.filled = 0;
    r.state = BulkRequest::State::Pending;
    pending_.push_back(&r);
    drain_fifo();
    return true;
}

void KiroDevice::cancel(BulkRequest& r) {
    std::lock_guard stream(stream_mutex_);
    const auto it = std::find(pending_.begin(), pending_.end(), &r);
    if (it != pending_.end()) pending_.erase(it);
    // A request that has already completed or failed keeps its state, and only a still-pending one
    // is marked failed.
    if (r.state == BulkRequest::State::Pending) r.state = BulkRequest::State::Failed;
}

void KiroDevice::wait(BulkRequest& r, int timeout_ms) {
    const int64_t end = time_.now_us() + int64_t(timeout_ms) * 1000;
    for (;;) {
        service();
        // When nothing is streaming, wait() polls every 10 ms.
        int64_t step = 10'000;
        {
            std::lock_guard stream(stream_mutex_);
            if (r.state != BulkRequest::State::Pending) return;
            const int64_t now = time_.now_us();
            if (now >= end) return;
            if (streaming_ && source_) {
                // Time until the request could be full, at least 1 ms.
                const double missing = double(r.length - r.filled);
                // The step is the time the missing bytes take at the stream's rate, but at least 1
                // ms: 188 bytes at 30 Mbit/s is about 50 µs, which is raised to 1 ms.
                step = std::max<int64_t>(1000, int64_t(missing * 8e6 / source_->ts_rate_bps()));
            }
            step = std::min(step, end - now);
        }
        // The sleep happens outside the stream lock, so other threads can submit, cancel or
        // service meanwhile.
        time_.sleep(step);
    }
}

}  // namespace zentrio::emulator
