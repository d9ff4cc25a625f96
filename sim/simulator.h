#pragma once
// roamsync-sim: one simulated receiver served on a pseudo-terminal until it is stopped.
#include <string>
#include <vector>

#include "faults.h"
#include "receiver.h"
#include "seed.h"

namespace roamsync::sim {

struct SimOptions {
  std::string ports_dir;  // where COM<n> is linked to the pty
  int com = 0;
  Identity identity;
  std::string user_name = "ROAMER";
  bool user_name_given = false;  // a given name overrides the one in a loaded state
  SeedPlan seed;
  bool empty = false;
  std::string state_file;
  bool baud_pacing = false;
  bool pace_requests = false;  // take the application's frames in at the wire's speed too
  std::vector<FaultRule> faults;
  bool log_requests = false;
  bool log_frames = false;  // a line per good frame received: its name and length field
};

// Fills the receiver's flash: from the state file when one exists, else from the seed or empty.
// Returns false with *error set when a state file exists but cannot be used.
bool PrepareReceiver(Receiver& receiver, const SimOptions& options, std::string* error);

// Serves until SIGINT or SIGTERM (or an unplug fault), then removes the port link and saves the
// state. Returns the process exit status.
int RunSimulator(const SimOptions& options);

}  // namespace roamsync::sim
