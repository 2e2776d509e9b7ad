// Channel plans are outside input: any bytes must give a plan or a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/channel_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zentrio::emulator::ChannelPlan plan;
    std::string error;
    // No folders: stream paths stay unresolved unless absolute.
    zentrio::emulator::parse_channel_plan({data, size}, "fuzz.ini", "/nonexistent", "", plan,
                                          &error);
    return 0;
}
