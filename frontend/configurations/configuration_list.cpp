#include "frontend/configurations/configuration_list.h"

#include "core/ini_file.h"

namespace zentrio::frontend {
namespace {

constexpr const char* kKeys[ConfigEntry::FieldCount] = {"Standard", "Frequency", "B_S",  "RSSI",
                                                        "SSI",      "SQI",       "Flags"};
// A damaged Count must not make the program build millions of entries.
constexpr int64_t kMaxEntries = 100'000;

std::string section_name(size_t i) {
    return "Channel_" + std::to_string(i);
}

}  // namespace

bool ConfigurationList::load(const std::string& path, std::string* error) {
    IniFile ini;
    if (!ini.load(path, error)) return false;
    const int64_t n = ini.read_int("Configuration", "Count", 0);
    if (n <= 0) return true;
    if (n > kMaxEntries) {
        if (error)
            *error =
                path + ": Count=" + std::to_string(n) + " is not a plausible number of channels";
        return false;
    }
    entries.clear();
    for (int64_t i = 1; i <= n; ++i) {
        const std::string sec = section_name(size_t(i));
        ConfigEntry e;
        e.caption = ini.read_string(sec, "Name");
        for (size_t k = 0; k < ConfigEntry::FieldCount; ++k)
            e.sub[k] = ini.read_string(sec, kKeys[k]);
        entries.push_back(std::move(e));
    }
    return true;
}

bool ConfigurationList::save(const std::string& path, std::string* error) const {
    IniFile ini;
    if (!entries.empty()) {
        ini.write_int("Configuration", "Count", int64_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string sec = section_name(i + 1);
            ini.write_string(sec, "Name", entries[i].caption);
            for (size_t k = 0; k < ConfigEntry::FieldCount; ++k)
                ini.write_string(sec, kKeys[k], entries[i].sub[k]);
        }
    }
    return ini.save(path, error);
}

}  // namespace zentrio::frontend
