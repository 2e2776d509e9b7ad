#pragma once
// Network adapters with IPv4 addresses, for the forwarding adapter choice.
#include <string>
#include <vector>

namespace zentrio {

// Two items per adapter with an IPv4 address, in the system's order: its
// name, then its description (Linux has no friendly names: the name again).
bool list_adapters(std::vector<std::string>& out);

struct AdapterAddress {
    std::string interface_name;
    std::string address;  // dotted IPv4
};
// Every local IPv4 address with its interface.
std::vector<AdapterAddress> local_ipv4_addresses();

// Drop-down entries: description " (" address ")" for each address whose
// interface is one of the listed adapters.
std::vector<std::string> adapter_entries(const std::vector<std::string>& adapters,
                                         const std::vector<AdapterAddress>& addresses);
// The text inside the entry's last pair of parentheses; "0.0.0.0" when none.
std::string entry_address(const std::string& entry);

}  // namespace zentrio
