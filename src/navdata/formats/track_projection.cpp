/*
 * Projects track points to the transverse Mercator easting and northing stored with them, using
 * the UTM series on the WGS 84 ellipsoid. TrackProjection holds one piece of state: the reference
 * longitude set by the first point it projects. So one object must serve one file's points, in
 * order. ZoneOf picks the central meridian relative to that reference, and TruncatedMetres turns
 * the results into whole metres held in the int32 range.
 */
#include "navdata/formats/track_projection.h"

#include <cmath>
#include <limits>

namespace roamsync {

namespace {
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kEccentricitySquared = 0.00669437998;
constexpr double kScale = 0.9996;
constexpr double kDegreesToRadians = 0.0174532925;  // this value, not a closer one: stored points use it
constexpr double kFalseEasting = 500000.0;
constexpr double kFalseNorthing = 10000000.0;

// The zone whose central meridian the point is projected about: 31 (3 degrees east of L0),
// except in the band from 72 up to 84 degrees, where lambda picks it.
int ZoneOf(double latitude, double lambda) {
  // Zone 31 gives a central meridian of 31 * 6 - 183 = 3 degrees. Zones 33, 35 and 37 give 15, 27
  // and 39, all relative to L0 because lambda already is.
  if (latitude < 72.0 || latitude >= 84.0) return 31;
  if (lambda >= 0.0 && lambda < 9.0) return 31;
  if (lambda >= 9.0 && lambda < 21.0) return 33;
  if (lambda >= 21.0 && lambda < 33.0) return 35;
  if (lambda >= 33.0 && lambda < 42.0) return 37;
  return 31;
}

std::int32_t TruncatedMetres(double metres) {
  const double whole = std::trunc(metres);
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (!(whole == whole)) return 0;
  return static_cast<std::int32_t>(whole < kLow ? kLow : whole > kHigh ? kHigh : whole);
}
}  // namespace

ProjectedPoint TrackProjection::ProjectTrackPoint(std::int32_t latitude, std::int32_t longitude) {
  const double phi_degrees = latitude * 1e-7;
  const double longitude_degrees = longitude * 1e-7;
  // Truncation toward zero: 123.456789 gives L0 = 123 and -0.5 gives L0 = 0.
  if (!reference_) reference_ = static_cast<int>(std::trunc(longitude_degrees));
  double lambda = longitude_degrees - *reference_;
  // Only a lambda of 180 or above is wrapped: with L0 = -170, a point at 175 gives lambda 345,
  // then -15.
  if (lambda >= 180.0) lambda -= 360.0;
  const double central = ZoneOf(phi_degrees, lambda) * 6 - 183;

  const double e2 = kEccentricitySquared;
  const double ep2 = e2 / (1.0 - e2);
  const double phi = phi_degrees * kDegreesToRadians;
  const double sin_phi = std::sin(phi);
  const double cos_phi = std::cos(phi);
  const double tan_phi = std::tan(phi);
  const double n = kSemiMajorAxis / std::sqrt(1.0 - e2 * sin_phi * sin_phi);
  const double t = tan_phi * tan_phi;
  const double c = ep2 * cos_phi * cos_phi;
  // a is the longitude difference from the central meridian in radians, scaled by cos(phi). m
  // below is the meridian arc from the equator to phi.
  const double a = cos_phi * (lambda - central) * kDegreesToRadians;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  const double m = kSemiMajorAxis * ((1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0) * phi -
                                     (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0) * std::sin(2.0 * phi) +
                                     (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0) * std::sin(4.0 * phi) -
                                     (35.0 * e6 / 3072.0) * std::sin(6.0 * phi));
  const double a2 = a * a;
  const double a3 = a2 * a;
  const double a4 = a3 * a;
  const double a5 = a4 * a;
  const double a6 = a5 * a;
  const double easting =
      kScale * n * (a + (1.0 - t + c) * a3 / 6.0 + (5.0 - 18.0 * t + t * t + 72.0 * c - 58.0 * ep2) * a5 / 120.0) +
      kFalseEasting;
  double northing = kScale * (m + n * tan_phi *
                                      (a2 / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * a4 / 24.0 +
                                       (61.0 - 58.0 * t + t * t + 600.0 * c - 330.0 * ep2) * a6 / 720.0));
  // A latitude of exactly 0 counts as north and gets no false northing.
  if (phi_degrees < 0.0) northing += kFalseNorthing;
  return {TruncatedMetres(easting), TruncatedMetres(northing)};
}

}  // namespace roamsync
