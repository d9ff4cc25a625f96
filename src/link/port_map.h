#pragma once
// The port map: how a port number COM<n> becomes a device path on this platform.
#include <string>

namespace roamsync {

// The folder whose entries COM<n> are links to serial devices: $ROAMSYNC_PORTS when set, else
// $XDG_CONFIG_HOME/roamsync/ports, else ~/.config/roamsync/ports. Empty when none can be named.
std::string PortMapFolder();

}  // namespace roamsync
