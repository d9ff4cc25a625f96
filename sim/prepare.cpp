/*
 * Sets the receiver's starting flash contents: a loaded state file wins, otherwise the seed fills
 * the tables unless empty is set, and the user name is written, over loaded state only when
 * explicitly given.
 */
#include "simulator.h"
#include "state_file.h"

namespace roamsync::sim {

bool PrepareReceiver(Receiver& receiver, const SimOptions& options, std::string* error) {
  Tables tables = receiver.tables();
  bool loaded = false;
  if (!options.state_file.empty()) {
    loaded = LoadState(options.state_file, receiver.flash(), error);
    // A failed load with empty error text means nothing to load and falls through to seeding; any
    // error text aborts.
    if (!loaded && !error->empty()) return false;
  }
  if (!loaded) {
    if (!options.empty) SeedReceiver(tables, options.seed);
    tables.SetUserName(options.user_name);
  } else if (options.user_name_given) {
    tables.SetUserName(options.user_name);
  }
  return true;
}

}  // namespace roamsync::sim
