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
    // Writes the entries as Count and Channel_1 ... Channel_n, dropping
    // channel sections past n; comments and every other key and section of
    // the file stay (an empty list of a file without them writes an empty
    // file). A file that exists but cannot be read or decoded is refused.
    bool save(const std::string& path, std::string* error = nullptr) const;

    std::vector<ConfigEntry> entries;
};

}  // namespace zentrio::frontend
