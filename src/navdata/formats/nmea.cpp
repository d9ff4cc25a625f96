/*
 * Writes track records as NMEA text. Each 32-byte record that is in use and has a time and date
 * within range becomes an RMC sentence, then a GGA sentence. Both share one time string and one
 * position string, and each is closed by AppendNmeaChecksum. DegreesMinutes turns coordinates held
 * as 1e-7 degrees into whole degrees followed by minutes.
 */
#include "navdata/formats/nmea.h"

#include <cmath>
#include <cstdio>

#include "navdata/records.h"
#include "navdata/formats/text_format.h"

namespace roamsync {

namespace {
// This is 1/1852, because a knot is 1852 metres per hour.
constexpr long double kKnotsPerMetrePerHour = 0.0005399670663286904L;
constexpr int kKmhPerSpeedUnit = 2;

// "%02d%s" (or "%03d%s") of the whole degrees, then the minutes as "%07.4f".
std::string DegreesMinutes(std::int32_t value, int degree_digits) {
  // Take 515000000 (51.5 degrees): whole is 51 and the minutes are 30, giving "5130.0000". For a
  // negative value the whole part and the minutes are both made positive, and the sign is written
  // only as the S or W field.
  const long double degrees = static_cast<long double>(value) * 1e-7L;
  const long whole = static_cast<long>(degrees);  // toward zero
  const long double minutes = std::fabs(degrees - static_cast<long double>(whole)) * 60;
  std::string text = Fixed(minutes, 4);
  // A minutes value below 10 comes back as "5.5000", so one zero is added in front to make
  // "05.5000".
  if (text.size() < 7) text.insert(0, 7 - text.size(), '0');
  return ZeroPad(std::labs(whole), degree_digits) + text;
}

char Hex(int nibble) { return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10); }
}  // namespace

void AppendNmeaChecksum(std::string& sentence) {
  unsigned sum = 0;
  // The loop starts at index 1 to skip the "$". It runs before "*" is appended, so the asterisk is
  // never part of the sum.
  for (std::size_t i = 1; i < sentence.size(); ++i) sum ^= static_cast<unsigned char>(sentence[i]);
  sentence += '*';
  sentence += Hex(static_cast<int>(sum >> 4) & 0xF);
  sentence += Hex(static_cast<int>(sum & 0xF));
  sentence += "\r\n";
}

// $GPRMC,hhmmss.000,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,,*CS
// $GPGGA,hhmmss,ddmm.mmmm,N,dddmm.mmmm,E,1,,,altitude,M,,,,*CS
int FormatNmea(std::span<const std::uint8_t> records, std::string& text) {
  int skipped = 0;
  for (std::size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize) {
    const Record point(records.data() + at);
    const RecordDateTime t = point.date_time();
    // A rejected record adds nothing to text; it only raises the count that is returned.
    if (!point.in_use() || t.hour > 24 || t.minute > 60 || t.second >= 60 || t.day > 31 || t.month > 12) {
      ++skipped;
      continue;
    }
    const std::string time = ZeroPad(t.hour, 2) + ZeroPad(t.minute, 2) + ZeroPad(t.second, 2);
    const std::string position = DegreesMinutes(point.latitude(), 2) + "," + (point.latitude() >= 0 ? "N" : "S") + "," +
                                 DegreesMinutes(point.longitude(), 3) + "," + (point.longitude() >= 0 ? "E" : "W");
    // A speed byte of 10 is 20 km/h, or 20000 m/h, which gives 20000/1852, about 10.80 knots.
    const long double knots = static_cast<long double>(point.speed()) * kKmhPerSpeedUnit * 1000 * kKnotsPerMetrePerHour;
    // (year - 2000) % 100 keeps the year to two digits.
    const std::string date = ZeroPad(t.day, 2) + ZeroPad(t.month, 2) + ZeroPad((t.year - 2000) % 100, 2);
    // This equals feet × 0.3048 + 0.5. For example, 100 ft gives 30.98, written "31.0".
    const long double metres = (static_cast<long double>(point.altitude_feet()) * 3048 + 5000) * 0.0001L;

    // The course field is filled from point.number(), with ".00" appended.
    std::string rmc = "$GPRMC," + time + ".000,A," + position + "," + Fixed(knots, 2) + "," +
                      std::to_string(point.number()) + ".00," + date + ",,";
    AppendNmeaChecksum(rmc);
    std::string gga = "$GPGGA," + time + "," + position + ",1,,," + Fixed(metres, 1) + ",M,,,,";
    AppendNmeaChecksum(gga);
    text += rmc;
    text += gga;
  }
  return skipped;
}

}  // namespace roamsync
