#pragma once
// A pseudo-terminal pair for the simulated receiver and the tests that stand in for one.
#include <optional>
#include <string>

namespace roamsync {

struct PseudoTerminal {
  int master_fd = -1;  // the receiver's end
  int slave_fd = -1;   // held open so the master never sees a hang-up between application runs
  std::string slave_path;
};

// Opens a pty pair and puts its slave side in raw mode, once, before anyone else opens it.
// After this nobody may call tcsetattr on the master: on Linux that rewrites the settings the
// application has put on the slave.
std::optional<PseudoTerminal> OpenPseudoTerminal();

// Closes whichever descriptors are still open.
void ClosePseudoTerminal(PseudoTerminal& pty);

}  // namespace roamsync
