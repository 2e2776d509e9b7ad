#pragma once
// The stored channel configurations: one list file per set of channels.
#include <array>
#include <string>
#include <vector>

namespace zentrio::frontend {

// Caption plus the seven texts shown (or kept) with it.
struct ConfigEntry {
    enum Field { Standard, Frequency, B_S, RSSI, SSI, SQI, Flags, FieldCount };
    std::string caption;
    std::array<std::string, FieldCount> sub;
};

class ConfigurationList {
  public:
    // A file without Count (or Count 0) leaves the list as it is. Missing
    // sections load as entries with empty texts.
    bool load(const std::string& path, std::string* error = nullptr);
    // Rewrites the file whole; an empty list writes an empty file.
    bool save(const std::string& path, std::string* error = nullptr) const;

    std::vector<ConfigEntry> entries;
};

}  // namespace zentrio::frontend
