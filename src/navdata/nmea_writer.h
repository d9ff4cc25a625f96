#pragma once
// The track as an NMEA 0183 log: for every usable point an RMC sentence and a GGA sentence.
#include <span>
#include <string>

namespace roamsync {

// Appends "*%02X\r\n": the XOR of every character after the leading "$".
void AppendNmeaChecksum(std::string& sentence);

// Appends the sentences of the records to text. Returns the number of records left out (not
// in use, or a time or date out of range).
int FormatNmea(std::span<const std::uint8_t> records, std::string& text);

}  // namespace roamsync
