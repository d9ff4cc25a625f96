#include <cstdlib>
#include <filesystem>

#include "link/port_map.h"

namespace roamsync {

std::string PortMapFolder() {
  if (const char* ports = std::getenv("ROAMSYNC_PORTS"); ports && *ports) return ports;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    return (std::filesystem::path(config) / "roamsync" / "ports").string();
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return (std::filesystem::path(home) / ".config" / "roamsync" / "ports").string();
  }
  return {};
}

}  // namespace roamsync
