// A service descriptor of any bytes; on success both names go through the
// text decoder as the SDT reader does.
#include <cstddef>
#include <cstdint>

#include "present/text/dvb_text.h"
#include "present/text/service_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zentrio::service_info info;
    const int result = zentrio::ReadServiceDescriptor(data, size, info);
    if (result < 0 || result > 5) __builtin_trap();
    if (result != zentrio::kServiceDescriptorOk) return 0;
    const size_t length = data[1];
    if (info.service_provider_name_length + info.service_name_length + 3u > length) {
        __builtin_trap();
    }
    zentrio::DvbTextState state;
    zentrio::DecodeDvbText(info.provider_name().data(), info.provider_name().size(), true, state);
    zentrio::DecodeDvbText(info.name().data(), info.name().size(), true, state);
    return 0;
}
