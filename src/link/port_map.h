#pragma once
// The port map: which serial ports this machine has, each with its number COM<n> and the
// device behind it. On Linux:
//   1. The port-map folder ($ROAMSYNC_PORTS, else $XDG_CONFIG_HOME/roamsync/ports, else
//      ~/.config/roamsync/ports): each entry COM<n> (n = 1..255) is a link to a device and
//      always wins. Entries not named COM<n> are skipped.
//   2. USB serial devices in /dev, at fixed numbers: ttyACM<k> is COM<k+1>, ttyUSB<k> is
//      COM<k+65>. A number the folder already uses moves the device to the next free number.
// On Windows the ports are those the system's serial-port map lists.
// The map is worked out once by each program's main() and passed down; nothing below reads
// the environment.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roamsync {

struct SerialPortEntry {
  int number;               // n of COM<n>
  std::string device_path;  // what SerialLink opens
};

// Where the ports are looked for.
struct PortMap {
  std::string folder;      // the port-map folder; empty when there is none
  std::string dev_folder;  // where USB serial devices appear ("/dev"); empty: not looked at
};

// Capacity of the port table: enumeration stops filling when it is full.
inline constexpr std::size_t kPortTableCapacity = 64;
inline constexpr int kHighestPortNumber = 255;

// The port map of an environment, given a lookup that returns a variable's value or null.
PortMap PortMapFromEnvironment(const std::function<const char*(const char*)>& lookup);

// Every port of the map, sorted by number, without duplicates, at most kPortTableCapacity.
std::vector<SerialPortEntry> EnumerateSerialPorts(const PortMap& map);

// The device path of port number n ("COM<n>"), or empty when the map has no such port. On
// Windows the system names every port itself: the path is formed for any number.
std::string DevicePathForPort(const PortMap& map, int port_number);

// "COM%3d": the number right-aligned in three columns, so text order is numeric order.
std::string PortDisplayName(int number);

// The number after the first three characters of a port text ("COM7" and "COM  7" give 7);
// 0 when that is not a number from 1 to 255. The window's port selector reads its text so.
int PortNumberFromText(const std::string& text);

// A port name as a person types it on a command line: "COM<n>" in any case, n from 1 to 255
// without leading zeros. None for anything else ("COM0", "COM256", "COMx", "COM09", "xyz9").
std::optional<int> ParsePortName(std::string_view name);

}  // namespace roamsync
