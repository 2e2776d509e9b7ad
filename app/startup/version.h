#pragma once
// The version shown in the splash, the About box and the configuration
// window: major.minor.release. then the fixed build text "19".
#include <string>

namespace zentrio {

std::string version_text(unsigned major, unsigned minor, unsigned release);
// Of this program (its project version).
std::string program_version_text();

}  // namespace zentrio
