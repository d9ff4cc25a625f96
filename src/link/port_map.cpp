// The parts of the port map that are the same on every platform.
#include <cstdio>
#include <filesystem>

#include "link/port_map.h"

namespace roamsync {

// The first non-empty variable picks the folder: ROAMSYNC_PORTS as given, else
// XDG_CONFIG_HOME/roamsync/ports, else HOME/.config/roamsync/ports. With none of them set the
// folder stays empty.
PortMap PortMapFromEnvironment(const std::function<const char*(const char*)>& lookup) {
  namespace fs = std::filesystem;
  // A null and an empty value both count as unset, so an empty variable falls through to the next
  // choice.
  auto value = [&lookup](const char* name) -> std::string {
    const char* v = lookup(name);
    return v && *v ? v : "";
  };
  PortMap map;
#ifndef _WIN32
  map.dev_folder = "/dev";
#endif
  if (const std::string ports = value("ROAMSYNC_PORTS"); !ports.empty()) {
    map.folder = ports;
  } else if (const std::string config = value("XDG_CONFIG_HOME"); !config.empty()) {
    map.folder = (fs::path(config) / "roamsync" / "ports").string();
  } else if (const std::string home = value("HOME"); !home.empty()) {
    map.folder = (fs::path(home) / ".config" / "roamsync" / "ports").string();
  }
  return map;
}

std::string PortDisplayName(int number) {
  char name[16];
  // With "%3d", 7 becomes "COM  7" and 255 stays "COM255".
  std::snprintf(name, sizeof(name), "COM%3d", number);
  return name;
}

int PortNumberFromText(const std::string& text) {
  // The first three characters are skipped without being checked, then any spaces, so "COM  7"
  // reaches the digit at index 5.
  if (text.size() <= 3) return 0;
  std::size_t i = 3;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;
  int number = 0;
  for (; i < text.size(); ++i) {
    // Checking for more than 255 before the next multiply stops overflow: once past 255, any
    // further digit gives 0.
    if (text[i] < '0' || text[i] > '9' || number > kHighestPortNumber) return 0;
    number = number * 10 + (text[i] - '0');
  }
  return number >= 1 && number <= kHighestPortNumber ? number : 0;
}

std::optional<int> ParsePortName(std::string_view name) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // A length of 4 to 6 allows one to three digits and guarantees at least one, so digits[0] below
  // always exists.
  if (name.size() < 4 || name.size() > 6) return std::nullopt;
  if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return std::nullopt;
  const std::string_view digits = name.substr(3);
  if (digits[0] == '0') return std::nullopt;  // COM0 and COM09 alike
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > kHighestPortNumber) return std::nullopt;
  return number;
}

}  // namespace roamsync
