#pragma once
// Identities of the views' own nodes (roots, categories, sections, services,
// PIDs), kept in their facts so that lookups never read a caption back.
#include <cstdint>

namespace zentrio {

enum class TreeRole : uint8_t {
    TablesRoot = 1,
    Pat,
    ProgramMaps,
    Pmt,  // id: program_number
    Cat,
    Nit,
    NitActual,
    NitOther,
    NitSection,  // id: network_id
    St,
    Sdt,
    SdtActual,
    SdtOther,
    SdtSection,  // id: transport_stream_id
    Bat,
    BatSection,  // id: bouquet_id
    Eit,
    EitActual,
    EitOther,
    EitActualSchedule,
    EitOtherSchedule,
    EitSection,  // id: service_id
    Rst,
    Tdt,
    Tot,
    Mip,
    Applications,
    Ait,  // id: PID
    ServicesRoot,
    Service,        // id: service_id
    ServicePmt,     // id: PID
    ServiceStream,  // id: PID, section: stream_type
    ServiceEcm,     // id: PID
    ServicePcr,     // id: PID
    PidsRoot,
    Pid,  // id: PID
    NetBitrate,
    OverallBitrate,
};

// A role with the numbers that tell its nodes apart (section: section_number).
constexpr uint64_t NodeKey(TreeRole role, uint32_t id = 0, uint32_t section = 0) {
    return uint64_t(role) << 48 | uint64_t(id & 0xFFFFFFFF) << 16 | (section & 0xFFFF);
}
constexpr TreeRole RoleOf(uint64_t key) {
    return TreeRole(key >> 48);
}
constexpr uint32_t IdOf(uint64_t key) {
    return uint32_t(key >> 16);
}
constexpr uint16_t SectionOf(uint64_t key) {
    return uint16_t(key);
}

}  // namespace zentrio
