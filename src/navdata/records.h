#pragma once
// The receiver's 32-byte records, little-endian. Byte 31 = 0x7E marks a record in use.
//
// Waypoint:    0 type 0x4000 | 2 number (u16) | 4 name (7, zero-terminated) | 11 - |
//              12 latitude (s32, deg x 1e7) | 16 longitude | 20 altitude (s16 feet) |
//              22 date-time (6: year-2000, month, day, hour, minute, second) | 28 symbol |
//              29 - | 30 0x5A | 31 in use
// Track point: 0 type 0x4000 | 2 course (u16 degrees) | 4 easting (s32) | 8 northing (s32) |
//              12 latitude | 16 longitude | 20 altitude | 22 date-time UTC | 28 - |
//              29 speed (2 km/h units) | 30 0x5A | 31 in use
// Route header: 0 type 0x2000 | 2 route number | 3 - | 4 name (13, zero-terminated) | 17 - |
//              30 mark (0x5A: no point lists) | 31 in use
// Point list:  0 type 0x2010 | 2 fourteen u16 waypoint numbers (0xFFFF ends this list) |
//              30 0x7D on the last list, 0x7C on the others | 31 in use
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace roamsync {

inline constexpr std::size_t kRecordSize = 32;
inline constexpr std::uint8_t kRecordInUse = 0x7E;
inline constexpr std::uint8_t kRouteWithoutLists = 0x5A;
inline constexpr std::uint8_t kLastPointList = 0x7D;
inline constexpr std::uint16_t kRouteHeaderType = 0x2000;
inline constexpr std::uint16_t kNoWaypoint = 0xFFFF;
inline constexpr std::size_t kEntriesPerPointList = 14;
inline constexpr std::size_t kMaxPointLists = 9;
inline constexpr std::size_t kRecordsPerRoute = 10;

struct RecordDateTime {
  int year;  // full year: the byte + 2000
  int month, day, hour, minute, second;
};

// A view of one 32-byte record.
class Record {
 public:
  explicit Record(const std::uint8_t* bytes) : p_(bytes) {}
  bool in_use() const { return p_[31] == kRecordInUse; }
  std::uint16_t type() const;
  std::uint16_t number() const;  // waypoint number, or course of a track point
  std::string name(std::size_t size) const;  // zero-terminated text from offset 4
  std::int32_t latitude() const;
  std::int32_t longitude() const;
  // Signed, as the receiver and our own readers store it: -10 ft below sea level is -10, never
  // 65526.
  std::int16_t altitude_feet() const;
  RecordDateTime date_time() const;
  std::uint8_t symbol() const { return p_[28]; }
  std::uint8_t speed() const { return p_[29]; }
  std::uint8_t mark() const { return p_[30]; }
  std::uint8_t route_number() const { return p_[2]; }
  const std::uint8_t* bytes() const { return p_; }

 private:
  const std::uint8_t* p_;
};

inline constexpr std::size_t kWaypointNameSize = 7;
inline constexpr std::size_t kRouteNameSize = 13;

// The first downloaded waypoint whose number is the given one (in-use mark not tested), or none.
const std::uint8_t* FindWaypointByNumber(std::span<const std::uint8_t> waypoints, std::uint16_t number);

// The route points of the route starting at header, in order: its waypoint numbers. A header
// marked 0x5A has none; otherwise the point lists after it are read up to the one marked 0x7D
// (nine at most), and 0xFFFF ends only the list it is in. records is what follows the header
// in the buffer, header included.
std::vector<std::uint16_t> WalkRoute(std::span<const std::uint8_t> records);

// A calendar date that exists: month 1-12, day within the month, Gregorian leap years.
bool IsPossibleDate(int year, int month, int day);

// Whether a track is worth converting: its first record's date and time can be real (a month
// byte above 12 is taken as the day, the two being swapped).
bool TrackStartsWithPossibleDate(std::span<const std::uint8_t> records);

// Where each of the first `routes` routes of a buffer of received routes starts (byte
// offsets): the first at 0, each next one at the next route header within the ten records
// after the current one, or ten records on when there is none.
std::vector<std::size_t> RouteStarts(std::span<const std::uint8_t> buffer, int routes);

// Whether a reply to a route request holds a whole route: whole records, a route header
// first, and either no point lists (header marked 0x5A) or point lists up to the one marked
// 0x7D (nine at most). A reply cut short fails this.
bool IsWholeRoute(std::span<const std::uint8_t> reply);

}  // namespace roamsync
