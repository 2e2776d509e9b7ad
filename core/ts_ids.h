#pragma once
// The PIDs and table ids of ISO/IEC 13818-1 and EN 300 468 that the decoder,
// the dissections and the views name, each once.
#include <cstdint>

namespace zentrio {

// Fixed PIDs.
inline constexpr uint16_t kPatPid = 0x0000;
inline constexpr uint16_t kCatPid = 0x0001;
inline constexpr uint16_t kNitPid = 0x0010;  // NIT and ST
inline constexpr uint16_t kSdtPid = 0x0011;  // SDT, BAT and ST
inline constexpr uint16_t kEitPid = 0x0012;
inline constexpr uint16_t kRstPid = 0x0013;
inline constexpr uint16_t kTimePid = 0x0014;  // TDT and TOT
inline constexpr uint16_t kMipPid = 0x0015;
inline constexpr uint16_t kNullPid = 0x1FFF;
// The largest PID; also "no PCR" in a PMT's PCR_PID.
inline constexpr uint16_t kMaxPid = 0x1FFF;
inline constexpr uint16_t kNoPcrPid = 0x1FFF;

// Table ids.
inline constexpr uint8_t kPatTableId = 0x00;
inline constexpr uint8_t kCatTableId = 0x01;
inline constexpr uint8_t kPmtTableId = 0x02;
inline constexpr uint8_t kNitActualTableId = 0x40;
inline constexpr uint8_t kNitOtherTableId = 0x41;
inline constexpr uint8_t kSdtActualTableId = 0x42;
inline constexpr uint8_t kSdtOtherTableId = 0x46;
inline constexpr uint8_t kBatTableId = 0x4A;
inline constexpr uint8_t kEitActualTableId = 0x4E;  // present/following
inline constexpr uint8_t kEitOtherTableId = 0x4F;
inline constexpr uint8_t kEitScheduleActualFirst = 0x50;
inline constexpr uint8_t kEitScheduleActualLast = 0x5F;
inline constexpr uint8_t kEitScheduleOtherFirst = 0x60;
inline constexpr uint8_t kEitScheduleOtherLast = 0x6F;
inline constexpr uint8_t kTdtTableId = 0x70;
inline constexpr uint8_t kRstTableId = 0x71;
inline constexpr uint8_t kStuffingTableId = 0x72;
inline constexpr uint8_t kTotTableId = 0x73;
inline constexpr uint8_t kAitTableId = 0x74;

// stream_type of private sections (an AIT's carrier).
inline constexpr uint8_t kPrivateSectionsStreamType = 0x05;

}  // namespace zentrio
