/*
 * Lists the serial ports on POSIX. It reads the port-map folder's COM<n> entries first, then the
 * ttyACM and ttyUSB devices in the dev folder, and walks each folder in filename order. One set of
 * used numbers is shared by both passes, so folder entries keep their numbers and a device that
 * collides moves to the next free one. The table stops at kPortTableCapacity and is then sorted by
 * number. DevicePathForPort repeats the whole enumeration on every call.
 */
#include <algorithm>
#include <filesystem>
#include <set>

#include "link/port_map.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

constexpr int kAcmFirstNumber = 1;
constexpr int kUsbFirstNumber = 65;

// The number of "<prefix><digits>", or -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
  // At least one digit must follow the prefix: a bare "ttyACM" or "COM" gives -1.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  int value = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    // Checking for more than 10000 before multiplying keeps value from overflowing, so a long run
    // of digits gives -1.
    if (name[i] < '0' || name[i] > '9' || value > 10000) return -1;
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

std::vector<fs::directory_entry> SortedEntries(const std::string& folder) {
  std::vector<fs::directory_entry> entries;
  // With the error-code form, a missing or unreadable folder yields an empty list instead of
  // throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry);
  // Sorting by filename fixes which device claims a number first, so bumping after a collision
  // does not depend on directory order.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}
}  // namespace

std::vector<SerialPortEntry> EnumerateSerialPorts(const PortMap& map) {
  std::vector<SerialPortEntry> ports;
  std::set<int> used;
  auto add = [&](int number, std::string path) {
    // The first entry to claim a number wins. Later duplicates, and every entry once the table is
    // full, are dropped without notice.
    if (ports.size() >= kPortTableCapacity || !used.insert(number).second) return;
    ports.push_back({number, std::move(path)});
  };

  if (!map.folder.empty()) {
    for (const auto& entry : SortedEntries(map.folder)) {
      const int number = NumberAfter(entry.path().filename().string(), "COM");
      if (number >= 1 && number <= kHighestPortNumber) add(number, entry.path().string());
    }
  }
  if (!map.dev_folder.empty()) {
    for (const auto& entry : SortedEntries(map.dev_folder)) {
      const std::string name = entry.path().filename().string();
      int number = -1;
      if (const int k = NumberAfter(name, "ttyACM"); k >= 0) number = kAcmFirstNumber + k;
      if (const int k = NumberAfter(name, "ttyUSB"); k >= 0) number = kUsbFirstNumber + k;
      if (number < 0) continue;
      while (used.count(number) != 0) ++number;
      // A device pushed past 255 by this bumping is left out.
      if (number <= kHighestPortNumber) add(number, entry.path().string());
    }
  }
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return ports;
}

std::string DevicePathForPort(const PortMap& map, int port_number) {
  for (const auto& port : EnumerateSerialPorts(map)) {
    if (port.number == port_number) return port.device_path;
  }
  return {};
}

}  // namespace roamsync
