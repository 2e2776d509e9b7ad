#include "emulator/ts_playout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/crc32.h"

namespace zentrio::emulator {
namespace {

constexpr size_t kPacket = 188;
constexpr int64_t kPts33 = int64_t(1) << 33;
constexpr uint64_t kMaxCapture = 512ull << 20;
constexpr int64_t kMipSecond = 10'000'000;  // time stamps count 100 ns within one second

int pid_of(const uint8_t* p) {
    return ((p[1] & 0x1F) << 8) | p[2];
}
int afc_of(const uint8_t* p) {
    return (p[3] >> 4) & 3;
}

bool aligned(const uint8_t* d, size_t size, size_t at, int count) {
    for (int k = 0; k < count; ++k) {
        const size_t o = at + size_t(k) * kPacket;
        if (o >= size || d[o] != 0x47) return false;
    }
    return true;
}

// Offset of the PES header inside the packet, 0 when the packet starts none.
size_t pes_header(const uint8_t* p) {
    if (!(p[1] & 0x40) || !(afc_of(p) & 1)) return 0;
    size_t at = 4;
    if (afc_of(p) & 2) at += 1 + size_t(p[4]);
    if (at + 19 > kPacket) return 0;
    if (p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1) return 0;
    const uint8_t id = p[at + 3];
    constexpr uint8_t kNoHeader[] = {0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF};
    for (uint8_t n : kNoHeader)
        if (id == n) return 0;
    if ((p[at + 6] & 0xC0) != 0x80) return 0;  // not an MPEG-2 PES header
    return at;
}

int64_t read_ts(const uint8_t* b) {
    return (int64_t((b[0] >> 1) & 7) << 30) | (int64_t(b[1]) << 22) | (int64_t(b[2] >> 1) << 15) |
           (int64_t(b[3]) << 7) | (b[4] >> 1);
}

void write_ts(uint8_t* b, int64_t v) {
    b[0] = uint8_t((b[0] & 0xF1) | (((v >> 30) & 7) << 1));
    b[1] = uint8_t(v >> 22);
    b[2] = uint8_t((((v >> 15) & 0x7F) << 1) | 1);
    b[3] = uint8_t(v >> 7);
    b[4] = uint8_t(((v & 0x7F) << 1) | 1);
}

// Where the payload starts, 188 when the packet carries none.
size_t payload_start(const uint8_t* p) {
    if (!(afc_of(p) & 1)) return kPacket;
    const size_t at = (afc_of(p) & 2) ? 5 + size_t(p[4]) : 4;
    return std::min(at, kPacket);
}

// A PID carries sections when none of its payload starts opens a PES packet.
std::vector<bool> section_pids(const std::vector<uint8_t>& packets) {
    std::vector<bool> sections(8192, false), pes(8192, false);
    for (size_t i = 0; i + kPacket <= packets.size(); i += kPacket) {
        const uint8_t* p = &packets[i];
        const size_t at = payload_start(p);
        if (!(p[1] & 0x40) || (p[3] & 0xC0) || at + 3 > kPacket) continue;
        const int pid = pid_of(p);
        if (p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1)
            pes[size_t(pid)] = true;
        else
            sections[size_t(pid)] = true;
    }
    for (size_t pid = 0; pid < 8192; ++pid) sections[pid] = sections[pid] && !pes[pid];
    sections[0x1FFF] = false;
    sections[kMipPid] = false;  // one MIP a packet, without pointer field
    return sections;
}

}  // namespace

void end_open_sections(std::vector<uint8_t>& packets) {
    // The section open on each PID: where it starts and what it still needs.
    struct Open {
        bool open = false;
        size_t at = 0;      // offset of its first byte in `packets`
        int header = 0;     // bytes of table_id and section_length seen, up to 3
        size_t length = 0;  // section_length once the header is whole
        size_t body = 0;    // bytes after the header seen
    };
    // Takes up to n bytes at d into the open section; returns how many it took.
    const auto feed = [](Open& o, const uint8_t* d, size_t n) -> size_t {
        size_t k = 0;
        while (o.open && k < n) {
            if (o.header < 3) {
                if (o.header >= 1) o.length = (o.length << 8 | d[k]) & 0x0FFF;
                ++o.header;
                ++k;
            } else {
                const size_t take = std::min(o.length - o.body, n - k);
                o.body += take;
                k += take;
            }
            if (o.header == 3 && o.body == o.length) o.open = false;
        }
        return k;
    };
    const std::vector<bool> sections = section_pids(packets);
    std::vector<Open> state(8192);
    for (size_t i = 0; i + kPacket <= packets.size(); i += kPacket) {
        const uint8_t* p = &packets[i];
        const int pid = pid_of(p);
        const size_t at = payload_start(p);
        if (!sections[size_t(pid)] || (p[3] & 0xC0) || at >= kPacket) continue;
        Open& o = state[size_t(pid)];
        if (!(p[1] & 0x40)) {
            feed(o, p + at, kPacket - at);
            continue;
        }
        // The pointer field's bytes end the section before; then sections
        // follow back to back until stuffing or the end of the packet.
        size_t pos = std::min(at + 1 + p[at], kPacket);
        feed(o, p + at + 1, pos - (at + 1));
        o.open = false;
        while (pos < kPacket && p[pos] != 0xFF) {
            o = Open{true, i + pos};
            pos += feed(o, p + pos, kPacket - pos);
            if (o.open) break;
        }
    }
    // What the capture leaves unfinished becomes stuffing: looped, the next
    // pass's first bytes on the PID would otherwise complete it wrongly.
    for (const Open& o : state) {
        if (!o.open) continue;
        const size_t end = o.at - o.at % kPacket + kPacket;
        std::fill(packets.begin() + long(o.at), packets.begin() + long(end), uint8_t(0xFF));
    }
}

void write_null_packet(uint8_t* out) {
    std::memset(out, 0xFF, kPacket);
    out[0] = 0x47;
    out[1] = 0x1F;
    out[2] = 0xFF;
    out[3] = 0x10;
}

bool packet_pcr(const uint8_t* p, int64_t& pcr27) {
    if (!(afc_of(p) & 2) || p[4] < 7 || !(p[5] & 0x10)) return false;
    const int64_t base = (int64_t(p[6]) << 25) | (int64_t(p[7]) << 17) | (int64_t(p[8]) << 9) |
                         (int64_t(p[9]) << 1) | (p[10] >> 7);
    pcr27 = base * 300 + (((p[10] & 1) << 8) | p[11]);
    return true;
}

// The MIP's CRC covers its packet header too, continuity counter included.
void refresh_mip_crc(uint8_t* p) {
    if (!(p[1] & 0x40) || (p[3] & 0x30) != 0x10) return;
    const int length = p[5];
    const int crc_at = 5 + length - 3;
    if (length < 4 || crc_at + 4 > 188) return;
    const uint32_t crc = crc32_mpeg2(p, size_t(crc_at));
    p[crc_at] = uint8_t(crc >> 24);
    p[crc_at + 1] = uint8_t(crc >> 16);
    p[crc_at + 2] = uint8_t(crc >> 8);
    p[crc_at + 3] = uint8_t(crc);
}

bool mip_time_stamp(const uint8_t* p, int64_t& stamp) {
    // Same layout as refresh_mip_crc: no adaptation field, the stamp after
    // synchronization_id, section_length, pointer and the periodic flag word.
    if (pid_of(p) != kMipPid || !(p[1] & 0x40) || (p[3] & 0x30) != 0x10 || p[5] < 11) return false;
    stamp = (int64_t(p[10]) << 16) | (int64_t(p[11]) << 8) | p[12];
    return stamp < kMipSecond;
}

void set_mip_time_stamp(uint8_t* p, int64_t stamp) {
    p[10] = uint8_t(stamp >> 16);
    p[11] = uint8_t(stamp >> 8);
    p[12] = uint8_t(stamp);
}

bool add_to_pcr(uint8_t* p, int64_t delta27) {
    int64_t pcr = 0;
    if (!packet_pcr(p, pcr)) return false;
    const int64_t wrap = kPts33 * 300;
    pcr = ((pcr + delta27) % wrap + wrap) % wrap;
    const int64_t base = pcr / 300, ext = pcr % 300;
    p[6] = uint8_t(base >> 25);
    p[7] = uint8_t(base >> 17);
    p[8] = uint8_t(base >> 9);
    p[9] = uint8_t(base >> 1);
    p[10] = uint8_t(((base & 1) << 7) | 0x7E | (ext >> 8));
    p[11] = uint8_t(ext);
    return true;
}

void add_to_pes_timestamps(uint8_t* p, int64_t delta90) {
    const size_t at = pes_header(p);
    if (!at) return;
    const int flags = p[at + 7] >> 6;
    const size_t header_len = p[at + 8];
    auto shift = [&](size_t off) {
        uint8_t* b = p + at + 9 + off;
        write_ts(b, ((read_ts(b) + delta90) % kPts33 + kPts33) % kPts33);
    };
    if (flags >= 2 && header_len >= 5) shift(0);
    if (flags == 3 && header_len >= 10) shift(5);
}

std::unique_ptr<TsPlayout> TsPlayout::load(const std::string& path, double declared_bps,
                                           std::string* error, double channel_bps) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        if (error) *error = "stream file '" + path + "' cannot be read";
        return nullptr;
    }
    if (size > kMaxCapture) {
        if (error) *error = "stream file '" + path + "' is larger than 512 MiB";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    auto p = from_bytes(bytes, declared_bps, error, channel_bps);
    if (!p && error) *error = "stream file '" + path + "': " + *error;
    return p;
}

std::unique_ptr<TsPlayout> TsPlayout::from_bytes(const std::vector<uint8_t>& bytes,
                                                 double declared_bps, std::string* error,
                                                 double channel_bps) {
    std::unique_ptr<TsPlayout> t(new TsPlayout);
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    // Whole packets only; junk between them is skipped up to the next place
    // where sync bytes line up again.
    t->packets_.reserve(n - n % kPacket);
    size_t at = 0;
    while (at + kPacket <= n) {
        if (d[at] == 0x47 && (aligned(d, n, at, 5) || at + 5 * kPacket > n)) {
            t->packets_.insert(t->packets_.end(), d + at, d + at + kPacket);
            at += kPacket;
        } else {
            ++at;
        }
    }
    if (t->packets_.size() < 2 * kPacket) {
        if (error) *error = "no transport stream found";
        return nullptr;
    }
    end_open_sections(t->packets_);
    t->analyse(declared_bps);
    if (t->rate_bps_ <= 0) {
        if (error) *error = "no PCR to take the rate from and no Bitrate given";
        return nullptr;
    }
    if (channel_bps > 0) {
        // Nulls placed between PCR-bearing packets would move them off their PCRs.
        if (t->rate_from_pcr_) {
            if (error) *error = "MuxRate is only for a capture without PCR";
            return nullptr;
        }
        if (channel_bps < t->rate_bps_) {
            if (error) *error = "MuxRate is below the capture's rate";
            return nullptr;
        }
        t->channel_bps_ = channel_bps;
        t->share_ = t->rate_bps_ / channel_bps;
        t->due_ = 1 - t->share_;  // the first packet is the capture's
    }
    t->start_pass();
    return t;
}

void TsPlayout::analyse(double declared_bps) {
    first_cc_.fill(-1);
    last_out_cc_.fill(-1);
    struct PcrTrack {
        int count = 0;
        int64_t first = 0, last = 0, wraps = 0;
        size_t first_pos = 0, last_pos = 0;
    };
    std::map<int, PcrTrack> tracks;
    std::vector<int64_t> mip_stamps;
    const size_t count = packet_count();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &packets_[i * kPacket];
        const int pid = pid_of(p);
        int64_t stamp = 0;
        if (mip_time_stamp(p, stamp)) mip_stamps.push_back(stamp);
        if (first_cc_[size_t(pid)] < 0) {
            first_cc_[size_t(pid)] = int8_t(p[3] & 0x0F);
            first_payload_[size_t(pid)] = (afc_of(p) & 1) != 0;
        }
        int64_t pcr = 0;
        if (!packet_pcr(p, pcr)) continue;
        PcrTrack& tr = tracks[pid];
        if (tr.count == 0) {
            tr.first = pcr;
            tr.first_pos = i * kPacket;
        } else if (pcr < tr.last) {
            ++tr.wraps;
        }
        tr.last = pcr;
        tr.last_pos = i * kPacket;
        ++tr.count;
    }
    const PcrTrack* best = nullptr;
    for (const auto& [pid, tr] : tracks)
        if (tr.count >= 2 && (!best || tr.count > best->count)) best = &tr;
    if (best) {
        const int64_t span = best->last + best->wraps * kPts33 * 300 - best->first;
        if (span > 0 && best->last_pos > best->first_pos) {
            rate_bps_ = double(best->last_pos - best->first_pos) * 8 * 27e6 / double(span);
            rate_from_pcr_ = true;
        }
    }
    if (rate_bps_ <= 0) rate_bps_ = declared_bps;
    if (rate_bps_ > 0) loop_90k_ = std::llround(double(packets_.size()) * 8 * 90000 / rate_bps_);
    // Programs of one multiplex may run on clocks a few ppm apart: each PCR
    // PID moves on by the time the whole capture takes at its own rate, so
    // its PCRs stay true to the byte count across the loop.
    pcr_loop_27m_.assign(8192, double(loop_90k_) * 300);
    for (const auto& [pid, tr] : tracks) {
        const int64_t span = tr.last + tr.wraps * kPts33 * 300 - tr.first;
        if (tr.count >= 2 && span > 0 && tr.last_pos > tr.first_pos)
            pcr_loop_27m_[size_t(pid)] =
                double(packets_.size()) * double(span) / double(tr.last_pos - tr.first_pos);
    }
    // The MIP steps by one megaframe each time. A capture seldom holds a
    // whole number of them, so each pass moves the stamps on by as many
    // steps as it holds MIPs: the first MIP of a pass then follows the last
    // of the previous one by the capture's own step.
    mip_loop_100ns_ = loop_90k_ * 1000 / 9 % kMipSecond;
    if (mip_stamps.size() >= 2) {
        int64_t sum = 0;
        for (size_t k = 1; k < mip_stamps.size(); ++k)
            sum += ((mip_stamps[k] - mip_stamps[k - 1]) % kMipSecond + kMipSecond) % kMipSecond;
        const int64_t steps = int64_t(mip_stamps.size() - 1);
        const int64_t step = (sum + steps / 2) / steps;
        mip_loop_100ns_ = (sum + step) % kMipSecond;
    }
}

void TsPlayout::start_pass() {
    index_ = 0;
    if (pass_ == 0) return;
    for (size_t pid = 0; pid < 8192; ++pid) {
        if (first_cc_[pid] < 0 || last_out_cc_[pid] < 0) continue;
        const int want = (last_out_cc_[pid] + (first_payload_[pid] ? 1 : 0)) & 15;
        cc_offset_[pid] = uint8_t((want - first_cc_[pid]) & 15);
    }
}

void TsPlayout::next(uint8_t* out) {
    if (channel_bps_ > 0) {
        due_ += share_;
        if (due_ < 1) {
            write_null_packet(out);
            ++emitted_;
            return;
        }
        due_ -= 1;
    }
    next_capture(out);
}

void TsPlayout::skip(uint64_t packets) {
    if (channel_bps_ <= 0) {
        skip_capture(packets);
        return;
    }
    const double due = due_ + double(packets) * share_;
    const auto capture = uint64_t(std::floor(due));
    due_ = due - double(capture);
    skip_capture(capture);
    emitted_ += packets - capture;
}

void TsPlayout::next_capture(uint8_t* out) {
    std::memcpy(out, &packets_[index_ * kPacket], kPacket);
    const int pid = pid_of(out);
    if (pass_ > 0) {
        out[3] = uint8_t((out[3] & 0xF0) | ((out[3] + cc_offset_[size_t(pid)]) & 0x0F));
        add_to_pcr(out, std::llround(double(pass_) * pcr_loop_27m_[size_t(pid)]));
        add_to_pes_timestamps(out, pass_ * loop_90k_);
        if (pid == kMipPid) {
            int64_t stamp = 0;
            if (mip_time_stamp(out, stamp))
                set_mip_time_stamp(out,
                                   (stamp + pass_ % kMipSecond * mip_loop_100ns_) % kMipSecond);
            refresh_mip_crc(out);
        }
    }
    last_out_cc_[size_t(pid)] = int8_t(out[3] & 0x0F);
    ++emitted_;
    if (++index_ == packet_count()) {
        ++pass_;
        start_pass();
    }
}

void TsPlayout::skip_capture(uint64_t packets) {
    uint8_t scratch[kPacket];
    // Passes skipped whole only move the time base on.
    const uint64_t whole = packets / packet_count();
    if (whole > 1) {
        for (uint64_t k = 0; k < packet_count(); ++k) next_capture(scratch);
        pass_ += int64_t(whole - 1);
        emitted_ += (whole - 1) * packet_count();
        packets -= whole * packet_count();
    }
    for (uint64_t k = 0; k < packets; ++k) next_capture(scratch);
}

}  // namespace zentrio::emulator
