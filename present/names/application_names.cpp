// Application types and transport protocol ids of the AIT (16-bit codes).
#include "present/names/name_table.h"
#include "present/names/names.h"

namespace zentrio {
namespace {

// Codes with no name are filled with empty texts so the table stays gapless; looking one up gives
// "".
constexpr NameRange kApplicationTypes[] = {
    {0x0000, 0x0000, "Reserved"},
    {0x0001, 0x0001, "DVB-J Application"},
    {0x0002, 0x0002, "DVB-HTML"},
    {0x0003, 0x0003, "MediaHighway"},
    {0x0004, 0x0004, "CLI application"},
    {0x0005, 0x0005, "MediaHighway Declarative Applications"},
    {0x0006, 0x0006, "DCAP-J: DCAP Java applications"},
    {0x0007, 0x0007, "DCAP-X: DCAP XHTML applications"},
    {0x0008, 0x0008, "MHEG"},
    {0x0009, 0x0009, ""},
    {0x000A, 0x000A, "OpenTV"},
    {0x000B, 0x000F, ""},
    {0x0010, 0x0010, "HBBTV"},
    {0x0011, 0x0011, "OIPF DAE"},
    {0x0012, 0x0012, "Connected TV HTML"},
    {0x0013, 0xFFFF, ""},
};
// The build fails unless the ranges run in order and without gaps from 0 to 0xFFFF.
static_assert(CoversRange(kApplicationTypes, 0xFFFF));

constexpr NameRange kTransportProtocols[] = {
    {0x0000, 0x0000, "Reserved for future use"},
    {0x0001, 0x0001, "Object Carousel over broadcast channel"},
    {0x0002, 0x0002, "Reserved"},
    {0x0003, 0x0003, "Transport via HTTP over the interaction channel"},
    {0x0004, 0x0004, "CICAM Auxiliary File System"},
    {0x0005, 0xFFFF, ""},
};
static_assert(CoversRange(kTransportProtocols, 0xFFFF));

}  // namespace

// Every 16-bit code falls inside the table, so LookupName's outside text is never returned.
const char* ApplicationTypeName(uint16_t application_type) {
    return LookupName(kApplicationTypes, application_type);
}

const char* TransportProtocolName(uint16_t protocol_id) {
    // Codes from 0x0005 up fall in the final empty range and give "".
    return LookupName(kTransportProtocols, protocol_id);
}

}  // namespace zentrio
