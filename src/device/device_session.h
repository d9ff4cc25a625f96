#pragma once
// The connection state of one program: owned by its main, passed by reference to every command.
#include <cstdint>
#include <memory>
#include <string>

#include "device/device_info.h"
#include "device/version_text.h"
#include "link/frame_receiver.h"
#include "link/serial_link.h"

namespace roamsync {

enum class Model : std::uint8_t { kPx48, kPx16 };

enum class ConnectResult : std::uint8_t {
  kConnected,
  kOpenFailed,      // the port is absent or held by another program
  kNoDevice,        // nothing answered
  kUpdateRequired,  // only the firmware-update probe was answered
};

inline constexpr std::uint32_t kPx48WindowBase = 0x400E0000;
inline constexpr std::uint32_t kPx16WindowBase = 0x400A0000;
inline constexpr std::uint32_t kMemoryWindowSize = 0x40000;
inline constexpr std::size_t kVersionTextLimit = 64;

struct DeviceSession {
  explicit DeviceSession(FrameReceiver& receiver) : rx(receiver) {}

  FrameReceiver& rx;                  // the program's one frame receiver
  std::unique_ptr<SerialLink> link;   // open from Connect to Disconnect
  std::string port_text;              // what the port selector shows: "COM5" or a device path

  Model model = Model::kPx16;         // PX48 once the model probe is answered
  std::string version_text = "0000";
  FirmwareVersion firmware;
  std::uint32_t window_base = kPx16WindowBase;
  std::uint32_t window_size = kMemoryWindowSize;
  std::string device_name = "PX48 GPS";
  std::uint8_t last_port = 0;
  bool announce_found = true;         // "GPS device found" is logged once per run
  bool log_gauge_live = false;        // set by device-change handling
  bool connected_toggle = false;      // selects the caption of the connect button only
  DeviceInfo info;
  ConnectResult last_connect = ConnectResult::kConnected;  // of the latest Connect, for exit statuses
};

}  // namespace roamsync
