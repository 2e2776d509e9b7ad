/*
 * Reads the system's interface address list through getifaddrs and turns it into entries for the
 * forwarding drop-down; IfaddrsFree releases the list when its unique_ptr is destroyed.
 * list_adapters gives name pairs and local_ipv4_addresses gives the address of each IPv4 entry.
 * adapter_entries joins the two into "description (address)" strings, and entry_address takes the
 * address back out of a chosen entry.
 */
#include "app/settings/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace zentrio {

namespace {

struct IfaddrsFree {
    void operator()(ifaddrs* p) const { freeifaddrs(p); }
};

// Null when getifaddrs fails; both callers then report no adapters.
std::unique_ptr<ifaddrs, IfaddrsFree> system_addresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return nullptr;
    return std::unique_ptr<ifaddrs, IfaddrsFree>(list);
}

}  // namespace

bool list_adapters(std::vector<std::string>& out) {
    out.clear();
    auto list = system_addresses();
    // Returns false only when the address list cannot be read, leaving out empty.
    if (!list) return false;
    std::vector<std::string> seen;
    for (ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr) continue;
        const std::string name = a->ifa_name;
        // getifaddrs yields one entry per address, so an interface with two IPv4 addresses would
        // appear twice; seen keeps only its first.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        out.push_back(name);
        out.push_back(name);
    }
    return true;
}

std::vector<AdapterAddress> local_ipv4_addresses() {
    std::vector<AdapterAddress> out;
    auto list = system_addresses();
    // Empty both on failure and when there is no IPv4 address.
    if (!list) return out;
    for (ifaddrs* a = list.get(); a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        out.push_back({a->ifa_name, text});
    }
    return out;
}

std::vector<std::string> adapter_entries(const std::vector<std::string>& adapters,
                                         const std::vector<AdapterAddress>& addresses) {
    std::vector<std::string> out;
    for (const AdapterAddress& a : addresses) {
        // Steps over name/description pairs, and a trailing unpaired item is skipped. Each address
        // takes its first matching name, so an interface with two addresses gives two entries and
        // an unlisted interface gives none.
        for (size_t i = 0; i + 1 < adapters.size(); i += 2) {
            if (adapters[i] == a.interface_name) {
                out.push_back(adapters[i + 1] + " (" + a.address + ")");
                break;
            }
        }
    }
    return out;
}

std::string entry_address(const std::string& entry) {
    // "eth0 (x)" gives "x". With nesting, "a (b (c))" gives "c)", because the last ')' pairs with
    // the nearest '(' before it.
    const size_t close = entry.rfind(')');
    if (close == std::string::npos) return "0.0.0.0";
    const size_t open = entry.rfind('(', close);
    if (open == std::string::npos) return "0.0.0.0";
    return entry.substr(open + 1, close - open - 1);
}

}  // namespace zentrio
