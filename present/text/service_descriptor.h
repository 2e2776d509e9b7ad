#pragma once
// The service_descriptor (tag 0x48) of the SDT, split into its fields with the
// names left undecoded (they go through DecodeDvbText).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zentrio {

// A 255-byte descriptor carries at most 252 name bytes in total.
constexpr size_t kServiceNameRoom = 252;

struct service_info {
    uint8_t service_type = 0;
    uint8_t service_provider_name_length = 0;
    std::array<uint8_t, kServiceNameRoom> service_provider_name{};
    uint8_t service_name_length = 0;
    std::array<uint8_t, kServiceNameRoom> service_name{};

    std::span<const uint8_t> provider_name() const {
        return {service_provider_name.data(), service_provider_name_length};
    }
    std::span<const uint8_t> name() const { return {service_name.data(), service_name_length}; }
};

enum ServiceDescriptorResult : int {
    kServiceDescriptorOk = 0,
    kServiceDescriptorMissing = 1,         // no descriptor bytes at all
    kServiceDescriptorWrongTag = 2,        // the tag is not 0x48
    kServiceDescriptorTooShort = 3,        // descriptor_length below 3
    kServiceDescriptorNoPayload = 4,       // the payload is not (all) in the buffer
    kServiceDescriptorBadNameLengths = 5,  // a name runs past descriptor_length
};

// `descriptor` points at the tag byte; `available` bytes may be read from
// there. `out` is written only on success.
int ReadServiceDescriptor(const uint8_t* descriptor, size_t available, service_info& out);

}  // namespace zentrio
