#pragma once
// The platform's serial device: one small interface, a POSIX and a Win32 implementation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/port_settings.h"

namespace roamsync {

enum class PortOpenError : std::uint8_t {
  kNone,
  kBadDefinition,  // the definition string could not be parsed
  kNotFound,       // no such device, or the port number has no device behind it
  kBusy,           // another program holds the port
  kPermission,     // the user may not open the device
  kNotSerial,      // the path is not a serial device (a file, a folder, /dev/null)
  kFailed,         // any other refusal of the operating system
};

// Why a port could not be opened, in words for a person ("held by another program").
std::string_view DescribePortOpenError(PortOpenError error);

// What one read brought.
struct PortRead {
  std::size_t count = 0;     // bytes read
  bool device_gone = false;  // hang-up or I/O error: the device will bring nothing more
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Waits at most timeout_ms for bytes and reads what has arrived, up to capacity. A count of
  // 0 without device_gone means nothing arrived in time. Once device_gone is reported the
  // device is unusable (unplugged, hung up): later reads report it again at once.
  virtual PortRead Read(std::uint8_t* buffer, std::size_t capacity, unsigned timeout_ms) = 0;
  // Writes the whole block; true only when every byte was accepted.
  virtual bool Write(const std::uint8_t* bytes, std::size_t length) = 0;
  // Discards bytes received but not yet read, puts back the device settings found at open,
  // gives up exclusive use and closes the device. Further reads return nothing, writes false.
  virtual void Close() = 0;
};

// How other programs are kept out while a port is open. Every port takes an advisory lock that
// the system drops when its holder ends, however it ends. A real serial device also gets the
// terminal's exclusive mode, which keeps out programs that do not look at the lock and ends
// with the device's last close. A pseudo-terminal (the simulated receiver) does not: its other
// side stays open, so the exclusive mode of a program that was killed or crashed would outlive
// it and keep every ordinary user out until the simulator is restarted.
enum class ExclusiveUse : std::uint8_t {
  kUnlessPseudoTerminal,  // the rule above
  kAlways,                // exclusive mode whatever the device (tests of its clearing)
};

// Opens a serial device by path with exclusive access, raw mode, the given framing, and reads
// that return within 200 ms. Returns null with *error set when the device cannot be had.
std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& device_path, const PortSettings& settings,
                                             PortOpenError* error,
                                             ExclusiveUse exclusive = ExclusiveUse::kUnlessPseudoTerminal);

}  // namespace roamsync
