#pragma once
// The track as an NMEA 0183 log (.NMEA, beside the track file): for every usable point an RMC
// sentence and a GGA sentence, each ended by "*%02X" (XOR of the characters after "$") and CR LF.
//   $GPRMC,hhmmss.000,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course.00,ddmmyy,,
//   $GPGGA,hhmmss,ddmm.mmmm,N,dddmm.mmmm,E,1,,,altitude,M,,,,
// knots = speed byte x 2 km/h; altitude in metres = feet x 0.3048 + 0.5 (signed feet: -10 ft is
// -2.5 m), "%.1f". A point not in
// use, or with hour > 24, minute > 60, second >= 60, day > 31 or month > 12 is left out.
#include <span>
#include <string>

namespace roamsync {

// Appends "*%02X\r\n": the XOR of every character after the leading "$".
void AppendNmeaChecksum(std::string& sentence);

// Appends the sentences of the records to text. Returns the number of records left out (not
// in use, or a time or date out of range).
int FormatNmea(std::span<const std::uint8_t> records, std::string& text);

}  // namespace roamsync
