#pragma once
// Where the simulated receiver keeps everything. All of it lives in flash, so memory reads,
// backups and restores see (and change) exactly what the navigation commands see.
#include <cstdint>

namespace roamsync::sim {

inline constexpr std::uint32_t kRecordSize = 32;
inline constexpr std::uint32_t kWaypointCapacity = 1000;
inline constexpr std::uint32_t kRouteCapacity = 20;
inline constexpr std::uint32_t kRecordsPerRoute = 10;
inline constexpr std::uint32_t kTrackCapacity = 8192;
inline constexpr std::uint32_t kLogCapacityRecords = 20480;

// The memory window: 0x400E0000 on a PX48, 0x400A0000 on a PX16.
inline constexpr std::uint32_t kPx48WindowBase = 0x400E0000;
inline constexpr std::uint32_t kPx16WindowBase = 0x400A0000;
inline constexpr std::uint32_t kWindowSize = 0x40000;

// Offsets inside the memory window.
inline constexpr std::uint32_t kWaypointTableOffset = 0x00000;  // 1000 slots of 32 bytes
inline constexpr std::uint32_t kRouteTableOffset = 0x08000;     // 20 slots of 10 records
inline constexpr std::uint32_t kWaypointTextOffset = 0x10000;   // 1000 texts of 64 bytes
inline constexpr std::uint32_t kWaypointTextSize = 64;
inline constexpr std::uint32_t kUserNameOffset = 0x20000;       // 14 bytes, zero-terminated
inline constexpr std::uint32_t kUserNameSize = 14;
inline constexpr std::uint32_t kSettingsOffset = 0x20100;       // 256-byte settings block
inline constexpr std::uint32_t kSettingsSize = 256;
inline constexpr std::uint32_t kSpeeds1Offset = 0x21000;        // speed history texts,
inline constexpr std::uint32_t kSpeeds1Size = 1024;             // zero-terminated
inline constexpr std::uint32_t kSpeeds2Offset = 0x21400;
inline constexpr std::uint32_t kSpeeds2Size = 512;

// The track area follows the window directly.
inline constexpr std::uint32_t kTrackAreaSize = kTrackCapacity * kRecordSize;  // 0x40000

inline constexpr std::uint32_t kScrambledImageBase = 0x41000000;
inline constexpr std::uint32_t kScrambledImageSize = 0x8000;
inline constexpr std::uint32_t kLogAreaBase = 0x41100000;
inline constexpr std::uint32_t kLogAreaSize = kLogCapacityRecords * kRecordSize;  // 0xA0000

// Record marks.
inline constexpr std::uint8_t kInUse = 0x7E;
inline constexpr std::uint8_t kDeleted = 0x00;
inline constexpr std::uint8_t kPointMark = 0x5A;
inline constexpr std::uint8_t kRouteHasLists = 0x7B;
inline constexpr std::uint8_t kListMore = 0x7C;
inline constexpr std::uint8_t kListLast = 0x7D;
inline constexpr std::uint16_t kPointType = 0x4000;
inline constexpr std::uint16_t kRouteHeaderType = 0x2000;
inline constexpr std::uint16_t kRouteListType = 0x2010;
inline constexpr std::uint16_t kNoEntry = 0xFFFF;
inline constexpr std::uint32_t kEntriesPerList = 14;

}  // namespace roamsync::sim
