#pragma once
// The port map: which serial ports this machine has, each with its number COM<n> and the
// device behind it.
//   1. The port-map folder ($ROAMSYNC_PORTS, else $XDG_CONFIG_HOME/roamsync/ports, else
//      ~/.config/roamsync/ports): each entry COM<n> (n = 1..255) is a link to a device and
//      always wins. Entries not named COM<n> are skipped.
//   2. USB serial devices in /dev, at fixed numbers: ttyACM<k> is COM<k+1>, ttyUSB<k> is
//      COM<k+65>. A number the folder already uses moves the device to the next free number.
#include <cstddef>
#include <string>
#include <vector>

namespace roamsync {

struct SerialPortEntry {
  int number;               // n of COM<n>
  std::string device_path;  // what SerialLink opens
};

// Capacity of the port table: enumeration stops filling when it is full.
inline constexpr std::size_t kPortTableCapacity = 64;
inline constexpr int kHighestPortNumber = 255;

std::string PortMapFolder();

// Every port of the map, sorted by number, without duplicates, at most kPortTableCapacity.
std::vector<SerialPortEntry> EnumerateSerialPorts();
// The same from given places (tests point them at folders of their own).
std::vector<SerialPortEntry> EnumerateSerialPorts(const std::string& folder, const std::string& dev_folder);

// "COM%3d": the number right-aligned in three columns, so text order is numeric order.
std::string PortDisplayName(int number);

// The number after the first three characters of a port text ("COM7" and "COM  7" give 7);
// 0 when that is not a number from 1 to 255.
int PortNumberFromText(const std::string& text);

}  // namespace roamsync
