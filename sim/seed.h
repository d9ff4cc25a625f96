#pragma once
// A reproducible receiver made from a seed: the same seed gives the same bytes everywhere.
#include <cstdint>
#include <optional>
#include <string>

#include "tables.h"

namespace roamsync::sim {

struct SeedPlan {
  std::uint64_t seed = 1;
  bool full = false;  // fill every capacity: 1000 waypoints, 20 routes, 8192 track points
  // Exact counts in place of the defaults (42 or 1000 waypoints, 5 or 20 routes). A waypoint
  // count given here seeds a table without deleted slots.
  std::optional<std::uint32_t> waypoints;
  std::optional<std::uint32_t> routes;
  // Log records in place of the default 240 (up to the log area's 20480).
  std::optional<std::uint32_t> log_records;
};

// Writes waypoints, routes, a track, log records, settings and speed histories into tables
// that start out erased.
void SeedReceiver(Tables& tables, const SeedPlan& plan);

// A small generator of our own: the standard distributions differ between libraries.
class SeedRandom {
 public:
  explicit SeedRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [low, high].
  std::int64_t Between(std::int64_t low, std::int64_t high);
  double Unit();  // [0, 1)

 private:
  std::uint64_t state_;
};

}  // namespace roamsync::sim
