#pragma once
// The TV page's programme list: which services it offers, the text of an
// entry, and the merge of the services found by the analysis into it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentrio {

enum class ServiceClass { Television, Radio, Data, Other };

ServiceClass service_class(uint8_t service_type);

// A service as the analysis knows it.
struct ServiceEntry {
    uint16_t program_number = 0;
    uint8_t service_type = 0;
    uint8_t ca_byte = 0;  // free_CA_mode in bit 0
    std::string service_name;
};

// Clear (free_CA_mode 0) television and radio services are listed.
bool service_listed(const ServiceEntry& service);
// The service name + " (0x%X, %u)" with the program_number twice.
std::string programme_entry(const std::string& service_name, uint16_t program_number);
// The number after the entry's first ",", up to ")"; nullopt when none.
std::optional<int> entry_program_number(const std::string& entry);
// The index of the entry of `program_number`, -1 when none.
int entry_index(const std::vector<std::string>& entries, int program_number);

// Appends the entries of the listed services not yet in `entries` (whole
// texts compared), in the services' order. True when any was added.
bool merge_service_entries(std::vector<std::string>& entries,
                           const std::vector<ServiceEntry>& services);

}  // namespace zentrio
