/*
 * Measures a transport stream capture's rate from its PCRs and rescales every PCR around the first
 * one so the capture claims the target bit rate. speed_up_capture relies on capture_pcr_rate.
 * write_faster_capture wraps it with reading the file, trimming it to whole packets and writing
 * the result.
 */
#include "app/tools/faster_capture.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "emulator/ts_playout.h"

namespace zentrio {

namespace {

constexpr size_t kPacket = 188;
constexpr double kPcrHz = 27'000'000.0;

// The 13-bit PID from header bytes 1 and 2.
uint16_t pid_of(const uint8_t* p) {
    return uint16_t(((p[1] & 0x1F) << 8) | p[2]);
}

}  // namespace

double capture_pcr_rate(const std::vector<uint8_t>& ts) {
    int pcr_pid = -1;
    int64_t first = 0, last = 0;
    size_t first_at = 0, last_at = 0;
    for (size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        const uint8_t* p = ts.data() + at;
        int64_t pcr = 0;
        if (p[0] != 0x47 || !emulator::packet_pcr(p, pcr)) continue;
        // The first packet carrying a PCR fixes the PID; later PCRs on other PIDs are ignored for
        // the rate.
        if (pcr_pid < 0) {
            pcr_pid = pid_of(p);
            first = pcr;
            first_at = at;
        } else if (pid_of(p) == pcr_pid) {
            last = pcr;
            last_at = at;
        }
    }
    if (last_at <= first_at || last <= first) return 0;
    // Bits between the two PCRs over their time. Example: 1,880,000 bytes across 27,000,000 ticks
    // (one second) gives 15,040,000 bit/s.
    return double(last_at - first_at) * 8 * kPcrHz / double(last - first);
}

bool speed_up_capture(std::vector<uint8_t>& ts, double target_bps, std::string* error) {
    const double rate = capture_pcr_rate(ts);
    if (rate <= 0 || target_bps <= 0) {
        if (error) *error = "the capture has too few PCRs to find its rate";
        return false;
    }
    // Example: a 5 Mbit/s capture with a 20 Mbit/s target gives 0.25, so each PCR's distance from
    // the first shrinks to a quarter.
    const double slower = rate / target_bps;  // PCR steps shrink by this
    bool have_origin = false;
    int64_t origin = 0;
    for (size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        uint8_t* p = ts.data() + at;
        int64_t pcr = 0;
        // Every PCR on every PID is moved, while the rate was measured on one PID only.
        if (p[0] != 0x47 || !emulator::packet_pcr(p, pcr)) continue;
        if (!have_origin) {
            origin = pcr;
            have_origin = true;
        }
        const auto moved = origin + int64_t(std::llround(double(pcr - origin) * slower));
        emulator::add_to_pcr(p, moved - pcr);
    }
    return true;
}

bool write_faster_capture(const std::string& in, const std::string& out, double target_bps,
                          std::string* error) {
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot read " + in;
        return false;
    }
    std::vector<uint8_t> ts((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A trailing partial packet is dropped; a file too short to hold two PCRs then fails in
    // speed_up_capture.
    ts.resize(ts.size() - ts.size() % kPacket);
    if (!speed_up_capture(ts, target_bps, error)) return false;
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(ts.data()), std::streamsize(ts.size()));
    if (!o) {
        if (error) *error = "cannot write " + out;
        return false;
    }
    return true;
}

}  // namespace zentrio
