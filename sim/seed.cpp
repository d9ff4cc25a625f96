#include "seed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "link/frame.h"

namespace roamsync::sim {

namespace {
constexpr std::uint32_t kSeededWaypoints = 42;
constexpr std::uint32_t kSeededRoutes = 5;
constexpr std::uint32_t kSeededTrackPoints = 3000;
constexpr std::uint32_t kSeededLogRecords = 240;
constexpr std::uint32_t kMaxPointsPerRoute = 125;
constexpr std::int32_t kDegreeScale = 10'000'000;
constexpr double kMetresPerDegree = 111'320.0;
constexpr int kTrackIntervalSeconds = 5;
constexpr int kLogIntervalSeconds = 1;

struct DateTime {
  int year, month, day, hour, minute, second;
};

void StoreDateTime(std::uint8_t* p, const DateTime& t) {
  p[0] = static_cast<std::uint8_t>(t.year - 2000);
  p[1] = static_cast<std::uint8_t>(t.month);
  p[2] = static_cast<std::uint8_t>(t.day);
  p[3] = static_cast<std::uint8_t>(t.hour);
  p[4] = static_cast<std::uint8_t>(t.minute);
  p[5] = static_cast<std::uint8_t>(t.second);
}

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

void AddSeconds(DateTime& t, int seconds) {
  t.second += seconds;
  while (t.second >= 60) { t.second -= 60; ++t.minute; }
  while (t.minute >= 60) { t.minute -= 60; ++t.hour; }
  while (t.hour >= 24) {
    t.hour -= 24;
    if (++t.day > DaysIn(t.year, t.month)) {
      t.day = 1;
      if (++t.month > 12) { t.month = 1; ++t.year; }
    }
  }
}

DateTime RandomDate(SeedRandom& rng) {
  DateTime t{};
  t.year = static_cast<int>(rng.Between(2010, 2026));
  t.month = static_cast<int>(rng.Between(1, 12));
  t.day = static_cast<int>(rng.Between(1, DaysIn(t.year, t.month)));
  t.hour = static_cast<int>(rng.Between(0, 23));
  t.minute = static_cast<int>(rng.Between(0, 59));
  t.second = static_cast<int>(rng.Between(0, 59));
  return t;
}

std::string RandomName(SeedRandom& rng, std::size_t length) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += kChars[rng.Between(0, 35)];
  return name;
}

// Waypoint record: 0 type 0x4000, 2 number, 4 name (7), 12 lat, 16 lon, 20 altitude (feet),
// 22 date-time (6), 28 symbol, 30 0x5A, 31 0x7E.
void WriteWaypoint(std::uint8_t* r, std::uint16_t number, const std::string& name, std::int32_t lat,
                   std::int32_t lon, std::int16_t altitude_ft, const DateTime& when, std::uint8_t symbol) {
  std::memset(r, 0, kRecordSize);
  StoreU16(r, kPointType);
  StoreU16(r + 2, number);
  std::memcpy(r + 4, name.data(), std::min<std::size_t>(name.size(), 6));
  StoreU32(r + 12, static_cast<std::uint32_t>(lat));
  StoreU32(r + 16, static_cast<std::uint32_t>(lon));
  StoreU16(r + 20, static_cast<std::uint16_t>(altitude_ft));
  StoreDateTime(r + 22, when);
  r[28] = symbol;
  r[30] = kPointMark;
  r[31] = kInUse;
}

std::vector<std::uint16_t> SeedWaypoints(Tables& tables, SeedRandom& rng, const SeedPlan& plan) {
  const std::uint32_t slots = plan.waypoints.value_or(plan.full ? kWaypointCapacity : kSeededWaypoints);
  // Only the default seeded table has holes; a table of an exact size is meant to be counted.
  const bool holes = !plan.full && !plan.waypoints;
  std::vector<std::uint16_t> in_use;
  for (std::uint32_t i = 0; i < slots; ++i) {
    // Both hemispheres: latitudes -60..70, longitudes -180..180.
    const auto lat = static_cast<std::int32_t>(rng.Between(-60LL * kDegreeScale, 70LL * kDegreeScale));
    const auto lon = static_cast<std::int32_t>(rng.Between(-180LL * kDegreeScale, 180LL * kDegreeScale));
    auto altitude = static_cast<std::int16_t>(rng.Between(0, 9000));
    if (i == 1) altitude = -10;  // below sea level, as by the Dead Sea
    const std::string name = i == 0 ? "HOME" : RandomName(rng, static_cast<std::size_t>(rng.Between(2, 6)));
    std::uint8_t* slot = tables.WaypointSlot(i);
    WriteWaypoint(slot, static_cast<std::uint16_t>(i), name, lat, lon, altitude, RandomDate(rng),
                  static_cast<std::uint8_t>(rng.Between(0, 30)));
    // A few deleted slots in the default seeded table: the receiver clears their in-use mark.
    if (holes && (i == 7 || i == 23)) {
      slot[31] = kDeleted;
    } else {
      in_use.push_back(static_cast<std::uint16_t>(i));
    }
  }
  return in_use;
}

// Route header: 0 type 0x2000, 2 number, 4 name (13), 30 mark (0x5A: no lists), 31 0x7E.
// Point list: 0 type 0x2010, 2 fourteen waypoint numbers (0xFFFF ends), 30 0x7C/0x7D, 31 0x7E.
// Routes use waypoints in use only; with none in use every route is a header alone.
void SeedRoutes(Tables& tables, SeedRandom& rng, const std::vector<std::uint16_t>& waypoints, const SeedPlan& plan) {
  const std::uint32_t routes = plan.routes.value_or(plan.full ? kRouteCapacity : kSeededRoutes);
  for (std::uint32_t r = 0; r < routes; ++r) {
    std::uint32_t points = static_cast<std::uint32_t>(rng.Between(2, 12));
    if (r == 1) points = 20;  // more than one point list
    if (r == 3) points = 0;   // a route without points
    if (plan.full && r == routes - 1) points = kMaxPointsPerRoute;
    if (waypoints.empty()) points = 0;
    std::vector<std::uint16_t> entries;
    for (std::uint32_t p = 0; p < points; ++p) {
      entries.push_back(waypoints[static_cast<std::size_t>(rng.Between(0, static_cast<std::int64_t>(waypoints.size()) - 1))]);
    }
    entries.push_back(kNoEntry);
    const std::uint32_t lists = points == 0 ? 0 : static_cast<std::uint32_t>((entries.size() + kEntriesPerList - 1) / kEntriesPerList);

    std::uint8_t* slot = tables.RouteSlot(r);
    std::memset(slot, 0xFF, kRecordsPerRoute * kRecordSize);
    std::memset(slot, 0, kRecordSize);
    StoreU16(slot, kRouteHeaderType);
    slot[2] = static_cast<std::uint8_t>(r);
    const std::string name = "ROUTE " + std::to_string(r + 1);
    std::memcpy(slot + 4, name.data(), std::min<std::size_t>(name.size(), 12));
    slot[30] = lists == 0 ? kPointMark : kRouteHasLists;
    slot[31] = kInUse;
    for (std::uint32_t l = 0; l < lists; ++l) {
      std::uint8_t* list = slot + (l + 1) * kRecordSize;
      StoreU16(list, kRouteListType);
      for (std::uint32_t e = 0; e < kEntriesPerList; ++e) {
        const std::size_t k = l * kEntriesPerList + e;
        StoreU16(list + 2 + 2 * e, k < entries.size() ? entries[k] : kNoEntry);
      }
      list[30] = l + 1 == lists ? kListLast : kListMore;
      list[31] = kInUse;
    }
  }
}

// Track point: 0 type 0x4000, 2 course (degrees), 4 easting, 8 northing (unused here), 12 lat,
// 16 lon, 20 altitude (feet), 22 date-time UTC (6), 29 speed in 2 km/h units, 30 0x5A, 31 0x7E.
// The log keeps its positions in the same records, so both are one kind of walk: a vehicle
// that changes its speed, course and altitude a little between fixes.
struct Walk {
  double lat;
  double lon;
  DateTime when;
  int interval_seconds;
};

template <typename RecordAt>
void SeedWalk(SeedRandom& rng, Walk walk, std::uint32_t count, RecordAt record_at) {
  double course = static_cast<double>(rng.Between(0, 359));
  double speed_kmh = 30.0;
  double altitude_ft = 300.0;
  for (std::uint32_t i = 0; i < count; ++i) {
    speed_kmh = std::clamp(speed_kmh + static_cast<double>(rng.Between(-8, 8)), 0.0, 120.0);
    course = std::fmod(course + static_cast<double>(rng.Between(-15, 15)) + 360.0, 360.0);
    altitude_ft = std::clamp(altitude_ft + static_cast<double>(rng.Between(-20, 20)), -30.0, 3000.0);
    const double metres = speed_kmh / 3.6 * walk.interval_seconds;
    const double radians = course * std::numbers::pi / 180.0;
    walk.lat += metres * std::cos(radians) / kMetresPerDegree;
    walk.lon += metres * std::sin(radians) / (kMetresPerDegree * std::cos(walk.lat * std::numbers::pi / 180.0));

    std::uint8_t* r = record_at(i);
    std::memset(r, 0, kRecordSize);
    StoreU16(r, kPointType);
    StoreU16(r + 2, static_cast<std::uint16_t>(course));
    StoreU32(r + 12, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(walk.lat * kDegreeScale))));
    StoreU32(r + 16, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(walk.lon * kDegreeScale))));
    StoreU16(r + 20, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(altitude_ft))));
    StoreDateTime(r + 22, walk.when);
    r[29] = static_cast<std::uint8_t>(speed_kmh / 2.0);
    r[30] = kPointMark;
    r[31] = kInUse;
    AddSeconds(walk.when, walk.interval_seconds);
  }
}

void SeedTrack(Tables& tables, SeedRandom& rng, bool full) {
  const std::uint32_t count = full ? kTrackCapacity : kSeededTrackPoints;
  const double lat = 22.3 + rng.Unit();
  const double lon = 114.1 + rng.Unit();
  // The track runs across midnight into 1 March.
  const Walk walk{lat, lon, {2011, 2, 28, 23, 50, 0}, kTrackIntervalSeconds};
  SeedWalk(rng, walk, count, [&tables](std::uint32_t i) { return tables.TrackRecord(i); });
}

// The log starts the next morning where the track's area is, a fix a second, so a full log of
// 20480 records spans under six hours and every record keeps a real date.
void SeedLog(Tables& tables, SeedRandom& rng, std::uint32_t count) {
  const double lat = 22.3 + rng.Unit();
  const double lon = 114.1 + rng.Unit();
  const Walk walk{lat, lon, {2011, 3, 1, 7, 30, 0}, kLogIntervalSeconds};
  SeedWalk(rng, walk, count, [&tables](std::uint32_t i) { return tables.LogRecord(i); });
}
}  // namespace

std::uint64_t SeedRandom::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::int64_t SeedRandom::Between(std::int64_t low, std::int64_t high) {
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<std::int64_t>(Next() % span);
}

double SeedRandom::Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

void SeedReceiver(Tables& tables, const SeedPlan& plan) {
  SeedRandom rng(plan.seed);
  const auto waypoints = SeedWaypoints(tables, rng, plan);
  SeedRoutes(tables, rng, waypoints, plan);
  SeedTrack(tables, rng, plan.full);
  SeedLog(tables, rng, plan.log_records.value_or(kSeededLogRecords));
  std::uint8_t* settings = tables.Settings();
  for (std::uint32_t i = 0; i < kSettingsSize; ++i) settings[i] = static_cast<std::uint8_t>(rng.Next());
  tables.WriteText(kSpeeds1Offset, kSpeeds1Size,
                   "Max speed 1: 87.3 km/h 2011-02-28 23:58\r\nMax speed 2: 64.0 km/h 2011-03-01 00:12\r\n");
  tables.WriteText(kSpeeds2Offset, kSpeeds2Size, "Max avg speed: 41.5 km/h 2011-03-01 00:20\r\n");
}

}  // namespace roamsync::sim
