#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "link/command_set.h"
#include "link/frame_receiver.h"
#include "link/pseudo_terminal_posix.h"
#include "link/serial_link.h"
#include "link/serial_port_posix.h"
#include "simulator.h"
#include "state_file.h"
#include "wire.h"

namespace roamsync::sim {

namespace {
namespace fs = std::filesystem;
constexpr unsigned kServePollMs = 100;  // how often the loop looks for a stop signal

// Links DIR/COM<n> to the pty. A stale link left by a simulator that died is replaced; any
// other file of that name is left alone and reported.
bool LinkPort(const fs::path& link, const std::string& target, std::string* error) {
  std::error_code ec;
  fs::create_directories(link.parent_path(), ec);
  if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
  fs::create_symlink(target, link, ec);
  if (ec) *error = "cannot create " + link.string() + ": " + ec.message();
  return !ec;
}

bool StopRequested(const sigset_t& signals) {
  timespec zero{};
  return sigtimedwait(&signals, nullptr, &zero) > 0;
}
}  // namespace

int RunSimulator(const SimOptions& options) {
  Receiver receiver(options.identity);
  std::string error;
  if (!PrepareReceiver(receiver, options, &error)) {
    std::cerr << "roamsync-sim: " << error << '\n';
    return 2;
  }

  // Stop signals are taken synchronously by the serving loop; every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto pty = OpenPseudoTerminal();
  if (!pty) {
    std::cerr << "roamsync-sim: cannot open a pseudo-terminal\n";
    return 2;
  }
  const fs::path port_link = fs::path(options.ports_dir) / ("COM" + std::to_string(options.com));
  if (!LinkPort(port_link, pty->slave_path, &error)) {
    std::cerr << "roamsync-sim: " << error << '\n';
    ClosePseudoTerminal(*pty);
    return 2;
  }
  auto link = SerialLink::Attach(AdoptDescriptor(pty->master_fd));
  pty->master_fd = -1;  // owned by the link now

  FaultPlan faults(options.faults, options.seed.seed);
  Wire wire(*link, faults, options.baud_pacing);
  wire.PaceIncoming(options.pace_requests);
  FrameReceiver rx;
  std::cout << "ready COM" << options.com << ' ' << pty->slave_path << std::endl;

  while (!wire.Unplugged() && !StopRequested(signals)) {
    const int id = rx.ReceiveFrame(*link, kServePollMs);
    if (id < 0) continue;
    wire.Arrived(kFrameOverhead + rx.ReplyLength());
    // Logged before it is handled, so the line comes first even when the frame ends the run.
    if (options.log_frames) {
      std::cout << "frame " << FrameName(static_cast<std::uint8_t>(id)) << ' ' << rx.ReplyPayload().size() << std::endl;
    }
    // A request lost on its way in is neither carried out nor logged as a request.
    if (faults.IgnoreRequest(static_cast<std::uint8_t>(id))) {
      receiver.Forget();
      continue;
    }
    const std::string_view name = receiver.Handle(static_cast<std::uint8_t>(id), rx.ReplyPayload(), wire);
    if (options.log_requests && !name.empty()) std::cout << "request " << name << std::endl;
    if (id == MID_QUIT || id == MID_RESTART) std::cout << "event " << name << std::endl;
  }

  // Unplug: the port disappears first, then the pty closes under the application at once; the
  // event is told the moment it has happened.
  std::error_code ec;
  fs::remove(port_link, ec);
  ClosePseudoTerminal(*pty);
  link->CloseAtOnce();
  if (wire.Unplugged()) std::cout << "event unplugged" << std::endl;

  if (!options.state_file.empty() && !SaveState(options.state_file, receiver.flash(), &error)) {
    std::cerr << "roamsync-sim: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace roamsync::sim
