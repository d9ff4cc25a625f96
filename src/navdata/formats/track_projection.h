#pragma once
// The easting and northing the receiver keeps with every track point: a transverse Mercator
// projection (the UTM series of the USGS formulas on WGS 84) about a meridian fixed by the
// first point of a file.
#include <cstdint>
#include <optional>

namespace roamsync {

struct ProjectedPoint {
  std::int32_t easting;   // metres, truncated toward zero
  std::int32_t northing;  // metres, 10 000 000 added south of the equator
};

// Projects the points of one file in order; the first fixes the reference longitude L0 (its
// longitude in whole degrees, truncated toward zero). Each point is projected with
// lambda = longitude - L0 (less 360 from 180 on) about 3 degrees east of L0, or, from 72 up to
// 84 degrees latitude, about the meridian of the zone lambda falls in.
class TrackProjection {
 public:
  // Coordinates in degrees x 10 000 000.
  ProjectedPoint ProjectTrackPoint(std::int32_t latitude, std::int32_t longitude);

 private:
  std::optional<int> reference_;  // L0 in whole degrees
};

}  // namespace roamsync
