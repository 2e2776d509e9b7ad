// A firmware patch is a file the user supplies: any bytes must give a
// patch or a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/driver/firmware_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    (void)zentrio::frontend::parse_firmware_patch({data, size}, &error);
    return 0;
}
