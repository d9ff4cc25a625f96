#pragma once
// The connection state of one program: owned by its main, passed by reference to every command.
// It holds the connection, what the receiver said about itself, and nothing of any window.
#include <cstdint>
#include <memory>
#include <string>

#include "device/device_info.h"
#include "device/version_text.h"
#include "link/frame_receiver.h"
#include "link/port_map.h"
#include "link/serial_link.h"

namespace roamsync {

enum class Model : std::uint8_t { kPx48, kPx16 };

enum class ConnectResult : std::uint8_t {
  kConnected,
  kOpenFailed,      // the port is absent, held by another program or not ours to open
  kNoDevice,        // nothing answered
  kUpdateRequired,  // only the firmware-update probe was answered
  kLinkLost,        // the device went away during the handshake
  kCancelled,       // the person stopped the command during the handshake
};

inline constexpr std::uint32_t kPx48WindowBase = 0x400E0000;
inline constexpr std::uint32_t kPx16WindowBase = 0x400A0000;
inline constexpr std::uint32_t kMemoryWindowSize = 0x40000;
inline constexpr std::size_t kVersionTextLimit = 64;

struct DeviceSession {
  DeviceSession(FrameReceiver& receiver, PortMap ports) : rx(receiver), port_map(std::move(ports)) {}

  FrameReceiver& rx;                  // the program's one frame receiver
  PortMap port_map;                   // where COM<n> is looked up; made by main()
  std::unique_ptr<SerialLink> link;   // open from Connect to Disconnect
  std::string port_text;              // what the port selector shows: "COM5" or a device path

  Model model = Model::kPx16;         // PX48 once the model probe is answered
  std::string version_text = "0000";
  bool version_reported = false;      // the latest connect read the version itself
  FirmwareVersion firmware;
  std::uint32_t window_base = kPx16WindowBase;
  std::uint32_t window_size = kMemoryWindowSize;
  std::string device_name = "PX48 GPS";
  std::uint8_t last_port = 0;
  bool announce_found = true;         // "GPS device found" is logged once per run
  DeviceInfo info;
  ConnectResult last_connect = ConnectResult::kConnected;  // of the latest Connect, for exit statuses
  PortOpenError last_open_error = PortOpenError::kNone;    // why the latest open failed
};

}  // namespace roamsync
