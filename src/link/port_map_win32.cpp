// The port map on Windows: the system's serial-port map in the registry. Kept compiling;
// Linux is what runs and is tested.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "link/port_map.h"

namespace roamsync {

std::vector<SerialPortEntry> EnumerateSerialPorts(const PortMap&) {
  std::vector<SerialPortEntry> ports;
  HKEY key = nullptr;
  // When the key cannot be opened, for example because no serial ports are registered, the list is
  // empty.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return ports;
  }
  std::set<int> used;
  for (DWORD index = 0; ports.size() < kPortTableCapacity; ++index) {
    char name[256];
    DWORD name_size = sizeof(name);
    BYTE data[256];
    // One byte is held back so the terminator written below always fits, even for a full-length
    // value.
    DWORD data_size = sizeof(data) - 1;
    DWORD type = 0;
    // Any failure, including running out of values, ends the loop. The loop condition also stops
    // it once the table is full.
    if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    data[data_size] = 0;
    const std::string port(reinterpret_cast<const char*>(data));
    // The value data is a port name such as "COM7". PortNumberFromText ignores its first three
    // characters and reads the number.
    const int number = PortNumberFromText(port);
    // Numbers outside 1 to 255, and repeats of a number already taken, are skipped.
    if (number == 0 || !used.insert(number).second) continue;
    char path[32];
    std::snprintf(path, sizeof(path), "\\\\.\\COM%d", number);
    ports.push_back({number, path});
  }
  RegCloseKey(key);
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return ports;
}

std::string DevicePathForPort(const PortMap&, int port_number) {
  char path[32];
  // The path is formed for any number, without checking that the system lists the port.
  std::snprintf(path, sizeof(path), "\\\\.\\COM%d", port_number);
  return path;
}

}  // namespace roamsync
