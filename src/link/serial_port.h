#pragma once
// The platform's serial device: one small interface, a POSIX and a Win32 implementation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/port_settings.h"

namespace roamsync {

enum class PortOpenError : std::uint8_t {
  kNone,
  kBadDefinition,  // the definition string could not be parsed
  kNotFound,       // no such device, or the port number has no device behind it
  kBusy,           // another program holds the port
  kFailed,         // any other refusal of the operating system
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Waits at most timeout_ms for bytes and reads what has arrived, up to capacity.
  // Returns the number of bytes read; 0 means none arrived in time or the device failed
  // (a vanished device keeps returning 0, it never throws or blocks longer).
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity, unsigned timeout_ms) = 0;
  // Writes the whole block; true only when every byte was accepted.
  virtual bool Write(const std::uint8_t* bytes, std::size_t length) = 0;
  // Discards bytes received but not yet read, puts back the device settings found at open and
  // closes the device. Further reads return 0 and writes false.
  virtual void Close() = 0;
};

// Opens a serial device by path with exclusive access, raw mode, the given framing, and reads
// that return within 200 ms. Returns null with *error set when the device cannot be had.
std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& device_path, const PortSettings& settings,
                                             PortOpenError* error);

// The device path of port number n ("COM<n>"), or empty when the platform knows no such port.
std::string DevicePathForPort(int port_number);

}  // namespace roamsync
