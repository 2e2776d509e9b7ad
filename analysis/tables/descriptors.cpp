#include "analysis/tables/descriptors.h"

#include <algorithm>

namespace zentrio {

bool read_descriptor_loop(ByteReader& r, size_t length, DescriptorList& out) {
    // A loop running past its scope keeps the descriptors that are there: the
    // scope holds what remains, so the reader keeps going (a failed read
    // would stop it where it stands, and this loop with it).
    const size_t there = std::min(length, r.remaining());
    bool whole = there == length;
    ByteReader::Scope loop(r, there);
    while (r.ok() && r.remaining() >= 2) {
        descriptor_node d;
        d.tag = r.u8();
        d.length = r.u8();
        const size_t n = std::min<size_t>(d.length, r.remaining());
        if (n < d.length) whole = false;
        const auto bytes = r.take(n);
        d.payload.assign(bytes.begin(), bytes.end());
        out.push_back(std::move(d));
    }
    // A lone tag byte at the end is a descriptor cut short too.
    return whole && r.remaining() == 0 && r.ok();
}

std::optional<uint16_t> ca_descriptor_pid(const descriptor_node& d) {
    if (d.tag != 0x09 || d.length <= 3 || d.payload.size() < 4) return std::nullopt;
    return uint16_t(((d.payload[2] & 0x1F) << 8) | d.payload[3]);
}

std::optional<ServiceDescriptor> read_service_descriptor(const descriptor_node& d) {
    if (d.tag != 0x48) return std::nullopt;
    ByteReader r(d.payload.data(), d.payload.size());
    ServiceDescriptor s;
    s.service_type = r.u8();
    s.provider_name = r.take(r.u8());
    s.service_name = r.take(r.u8());
    if (!r.ok()) return std::nullopt;
    return s;
}

}  // namespace zentrio
