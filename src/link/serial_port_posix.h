#pragma once
// POSIX-only additions: wrapping a descriptor that is already configured (a pty master).
#include <memory>

#include "link/serial_port.h"

namespace roamsync {

// Takes ownership of an open descriptor and uses it as a serial port without touching its
// terminal settings: on Linux a tcsetattr on a pty master rewrites the slave's settings, which
// belong to the program on the other end.
std::unique_ptr<SerialPort> AdoptDescriptor(int fd);

}  // namespace roamsync
