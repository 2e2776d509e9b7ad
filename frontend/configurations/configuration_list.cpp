/*
 * Stores a list of channel entries in an INI file through IniFile. load reads Count from
 * [Configuration], then the Name and the seven kKeys values of sections Channel_1 to Channel_n
 * into entries. save first reloads the existing file so that other content survives. It then drops
 * Channel sections past the list, updates or removes Count, and rewrites one section per entry.
 * section_name builds the 1-based section names, and channel_index parses them back
 * case-insensitively so that save can find stale ones.
 */
#include "frontend/configurations/configuration_list.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "core/ini_file.h"

namespace zentrio::frontend {
namespace {

// The order must match ConfigEntry::Field, because sub[k] is read and written under kKeys[k];
// reordering one without the other swaps values in existing files.
constexpr const char* kKeys[ConfigEntry::FieldCount] = {"Standard", "Frequency", "B_S",  "RSSI",
                                                        "SSI",      "SQI",       "Flags"};
// A damaged Count must not make the program build millions of entries.
constexpr int64_t kMaxEntries = 100'000;

constexpr std::string_view kChannelPrefix = "Channel_";

std::string section_name(size_t i) {
    return std::string(kChannelPrefix) + std::to_string(i);
}

// "Channel_<n>" (any case) with its number.
bool channel_index(std::string_view section, size_t& index) {
    // A name with nothing after the prefix, such as "Channel_", is rejected here.
    if (section.size() <= kChannelPrefix.size()) return false;
    for (size_t i = 0; i < kChannelPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(section[i])) !=
            std::tolower(static_cast<unsigned char>(kChannelPrefix[i])))
            return false;
    const std::string_view digits = section.substr(kChannelPrefix.size());
    // from_chars into an unsigned type takes no sign or spaces, and end must reach the last
    // character: "channel_12" gives 12, while "Channel_12x" and "Channel_+3" fail.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

bool ConfigurationList::load(const std::string& path, std::string* error) {
    IniFile ini;
    if (!ini.load(path, error)) return false;
    // A missing key reads as the default 0, which returns true and leaves entries untouched.
    const int64_t n = ini.read_int("Configuration", "Count", 0);
    if (n <= 0) return true;
    if (n > kMaxEntries) {
        if (error)
            *error =
                path + ": Count=" + std::to_string(n) + " is not a plausible number of channels";
        return false;
    }
    // Clearing happens only after Count has passed its checks, so a rejected file keeps the
    // previous list; Count=3 reads Channel_1, Channel_2 and Channel_3.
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
    // What the user wrote beside the channels (comments, other keys and
    // sections) stays; a file that cannot be read is not written over.
    IniFile ini;
    std::string why;
    // Only Failed stops the save; any other result goes on with what ini holds.
    if (ini.load_file(path, &why) == IniFile::LoadResult::Failed) {
        if (error) *error = why + "; the file is left as it is";
        return false;
    }
    // With two entries, Channel_3 and channel_7 are erased, and Channel_1 and Channel_2 are
    // overwritten below; Channel_0 parses as 0, which is not past the size, so it stays.
    for (const std::string& sec : ini.sections()) {
        size_t index = 0;
        if (channel_index(sec, index) && index > entries.size()) ini.erase_section(sec);
    }
    if (entries.empty()) {
        ini.delete_key("Configuration", "Count");
        // The section is removed only when Count was its last key, so other keys the user wrote
        // there stay.
        if (ini.keys("Configuration").empty()) ini.erase_section("Configuration");
    } else {
        ini.write_int("Configuration", "Count", int64_t(entries.size()));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // Sections are 1-based: entries[0] goes to Channel_1.
        const std::string sec = section_name(i + 1);
        ini.write_string(sec, "Name", entries[i].caption);
        for (size_t k = 0; k < ConfigEntry::FieldCount; ++k)
            ini.write_string(sec, kKeys[k], entries[i].sub[k]);
    }
    return ini.save(path, error);
}

}  // namespace zentrio::frontend
