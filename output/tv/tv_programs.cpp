/*
 * Sorts service types into classes through a fixed table, decides which services the TV programme
 * list offers, and writes and reads back the text of a list entry. The merge builds on
 * service_listed() and programme_entry(), and entry_index() builds on entry_program_number(), so
 * the entry format and its parser must stay in step.
 */
#include "output/tv/tv_programs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace zentrio {
namespace {

struct ClassOfType {
    uint8_t service_type;
    ServiceClass service_class;
};

constexpr ClassOfType kClasses[] = {
    {0x01, ServiceClass::Television}, {0x11, ServiceClass::Television},
    {0x16, ServiceClass::Television}, {0x19, ServiceClass::Television},
    {0x1F, ServiceClass::Television}, {0x20, ServiceClass::Television},
    {0x02, ServiceClass::Radio},      {0x07, ServiceClass::Radio},
    {0x0A, ServiceClass::Radio},      {0x0C, ServiceClass::Data},
};

}  // namespace

ServiceClass service_class(uint8_t service_type) {
    // A linear scan: the first matching row gives the class, and a type in no row falls through to
    // Other.
    for (const auto& c : kClasses)
        if (c.service_type == service_type) return c.service_class;
    return ServiceClass::Other;
}

bool service_listed(const ServiceEntry& s) {
    const ServiceClass c = service_class(s.service_type);
    // Only entries with bit 0 of ca_byte clear pass, and Data or Other services are never listed,
    // whatever their CA bit.
    return (s.ca_byte & 0x01) == 0 && (c == ServiceClass::Television || c == ServiceClass::Radio);
}

std::string programme_entry(const std::string& service_name, uint16_t program_number) {
    char buf[32];
    // The number goes in twice, in hex and then in decimal; 419 gives "Name (0x1A3, 419)". The
    // buffer easily holds the longest case, 65535.
    std::snprintf(buf, sizeof buf, " (0x%X, %u)", unsigned(program_number),
                  unsigned(program_number));
    return service_name + buf;
}

std::optional<int> entry_program_number(const std::string& entry) {
    const size_t comma = entry.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // Only the decimal part after the comma is read back. For " (0x1A3, 419)" the spaces are
    // skipped, the parse stops at ")" and yields 419; without ")" it runs to the end of the text.
    size_t a = comma + 1;
    while (a < entry.size() && entry[a] == ' ') ++a;
    const size_t close = entry.find(')', a);
    const size_t b = close == std::string::npos ? entry.size() : close;
    int v = 0;
    const auto [end, ec] = std::from_chars(entry.data() + a, entry.data() + b, v);
    // Anything left before ")" is refused, so "419x" gives nullopt rather than 419.
    if (ec != std::errc() || end != entry.data() + b) return std::nullopt;
    return v;
}

int entry_index(const std::vector<std::string>& entries, int program_number) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entry_program_number(entries[i]) == program_number) return int(i);
    return -1;
}

bool merge_service_entries(std::vector<std::string>& entries,
                           const std::vector<ServiceEntry>& services) {
    bool added = false;
    for (const auto& s : services) {
        if (!service_listed(s)) continue;
        std::string text = programme_entry(s.service_name, s.program_number);
        // Only whole texts are compared, so the same program number under a new name adds a second
        // entry.
        if (std::find(entries.begin(), entries.end(), text) != entries.end()) continue;
        entries.push_back(std::move(text));
        added = true;
    }
    return added;
}

}  // namespace zentrio
