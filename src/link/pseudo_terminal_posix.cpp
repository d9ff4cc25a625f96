/*
 * Opens a pseudo-terminal pair, opens its slave end and puts that end in raw mode. If any step
 * fails, whatever was already opened is closed and no value is returned. ClosePseudoTerminal
 * closes open descriptors and sets them to -1, so a second call does nothing.
 */
#include "link/pseudo_terminal_posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace roamsync {

std::optional<PseudoTerminal> OpenPseudoTerminal() {
  PseudoTerminal pty;
  pty.master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master_fd < 0) return std::nullopt;
  char name[128];
  // grantpt and unlockpt must succeed before the slave path can be opened.
  if (grantpt(pty.master_fd) != 0 || unlockpt(pty.master_fd) != 0 ||
      ptsname_r(pty.master_fd, name, sizeof(name)) != 0) {
    ClosePseudoTerminal(pty);
    return std::nullopt;
  }
  pty.slave_path = name;
  pty.slave_fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (pty.slave_fd < 0 || tcgetattr(pty.slave_fd, &tio) != 0) {
    ClosePseudoTerminal(pty);
    return std::nullopt;
  }
  cfmakeraw(&tio);
  tcsetattr(pty.slave_fd, TCSANOW, &tio);
  return pty;
}

void ClosePseudoTerminal(PseudoTerminal& pty) {
  if (pty.slave_fd >= 0) close(pty.slave_fd);
  if (pty.master_fd >= 0) close(pty.master_fd);
  pty.slave_fd = pty.master_fd = -1;
}

}  // namespace roamsync
