#include "app/startup/version.h"

#include <cstdio>

namespace zentrio {

std::string version_text(unsigned major, unsigned minor, unsigned release) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.", major, minor, release);
    return std::string(buf) + "19";
}

std::string program_version_text() {
    return version_text(ZENTRIO_VERSION_MAJOR, ZENTRIO_VERSION_MINOR, ZENTRIO_VERSION_PATCH);
}

}  // namespace zentrio
