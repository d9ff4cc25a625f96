/*
 * Gives each PortOpenError a short message for a person. The final "unknown" covers values outside
 * the listed enumerators.
 */
#include "link/serial_port.h"

namespace roamsync {

std::string_view DescribePortOpenError(PortOpenError error) {
  switch (error) {
    case PortOpenError::kNone: return "opened";
    case PortOpenError::kBadDefinition: return "the port settings are not valid";
    case PortOpenError::kNotFound: return "no such port (is the receiver plugged in?)";
    case PortOpenError::kBusy: return "busy: another program holds the port";
    case PortOpenError::kPermission:
      return "permission denied (join the group that owns the port, usually dialout, then log in again)";
    case PortOpenError::kNotSerial: return "not a serial port";
    case PortOpenError::kFailed: return "the system refused to open it";
  }
  return "unknown";
}

}  // namespace roamsync
