/*
 * Test helpers: streams() returns the ZENTRIO_STREAMS_DIR captures directory, and parse_plan
 * parses in-memory plan text as "plan.ini", resolving stream paths against base.
 */
#pragma once
#include <string>
#include <vector>

#include "emulator/channel_plan.h"
#include "tests/support/streams.h"

namespace zentrio::test {

inline std::string streams() {
    return ZENTRIO_STREAMS_DIR;
}

inline bool parse_plan(const std::string& text, emulator::ChannelPlan& plan, std::string* error,
                       const std::string& base = "") {
    return emulator::parse_channel_plan(
        {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "plan.ini", base, "", plan,
        error);
}

}  // namespace zentrio::test
