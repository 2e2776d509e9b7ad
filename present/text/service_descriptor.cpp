/*
 * Splits a service_descriptor in a byte buffer into a service_info. It checks the tag, the length
 * byte and both name lengths against the buffer and descriptor_length, then reports a
 * ServiceDescriptorResult code; out is assigned only after every check has passed.
 */
#include "present/text/service_descriptor.h"

#include <algorithm>

#include "core/byte_reader.h"

namespace zentrio {

int ReadServiceDescriptor(const uint8_t* descriptor, size_t available, service_info& out) {
    if (descriptor == nullptr || available == 0) return kServiceDescriptorMissing;
    ByteReader reader(descriptor, available);
    if (reader.u8() != 0x48) return kServiceDescriptorWrongTag;
    if (reader.remaining() < 1) return kServiceDescriptorNoPayload;
    const uint8_t length = reader.u8();
    if (length < 3) return kServiceDescriptorTooShort;
    if (reader.remaining() < length) return kServiceDescriptorNoPayload;

    ByteReader payload(reader.take(length));
    service_info info;
    info.service_type = payload.u8();
    info.service_provider_name_length = payload.u8();
    // The service_name_length byte must lie inside the descriptor.
    if (length < info.service_provider_name_length + 3) return kServiceDescriptorBadNameLengths;
    const auto provider = payload.take(info.service_provider_name_length);
    info.service_name_length = payload.u8();
    // Example: with length 10 and a provider name of 4 bytes, the service name may have at most 3
    // bytes (1 type + 1 + 4 + 1 + 3 = 10).
    if (length < info.service_provider_name_length + info.service_name_length + 3) {
        return kServiceDescriptorBadNameLengths;
    }
    const auto name = payload.take(info.service_name_length);
    if (!payload.ok()) return kServiceDescriptorBadNameLengths;
    // The checks above keep both name lengths within length minus 3, which is at most 252, so the
    // copies fit in kServiceNameRoom.
    std::copy(provider.begin(), provider.end(), info.service_provider_name.begin());
    std::copy(name.begin(), name.end(), info.service_name.begin());
    out = info;
    return kServiceDescriptorOk;
}

}  // namespace zentrio
