#pragma once
// Descriptor loops of sections and the few descriptors the decoder reads.
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/tables/table_records.h"
#include "core/byte_reader.h"

namespace zentrio {

// Reads a loop of `length` bytes at the reader's position into `out`; a
// descriptor cut short by the loop's end keeps the bytes that are there.
// The reader ends up behind the loop (or at its scope's end). False when
// the loop ran past its scope or a descriptor was cut short.
bool read_descriptor_loop(ByteReader& r, size_t length, DescriptorList& out);

// CA_descriptor (0x09) with more than three payload bytes: the EMM or ECM PID.
std::optional<uint16_t> ca_descriptor_pid(const descriptor_node& d);

struct ServiceDescriptor {
    uint8_t service_type = 0;
    std::span<const uint8_t> provider_name;  // raw DVB text
    std::span<const uint8_t> service_name;
};
// service_descriptor (0x48); nullopt when its lengths run past its payload.
std::optional<ServiceDescriptor> read_service_descriptor(const descriptor_node& d);

}  // namespace zentrio
