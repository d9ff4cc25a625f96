// roamsync-sim: a simulated receiver on a pseudo-terminal. See sim/README.md.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "link/port_map.h"
#include "simulator.h"

int main(int argc, char** argv) {
  using namespace roamsync::sim;
  // Options whose types match are filled straight by CLI11; the rest go through locals and are
  // checked or converted after parsing.
  SimOptions options;
  CLI::App app{"roamsync-sim: a simulated GPS receiver served on a pseudo-terminal"};
  std::string model = "px48";
  std::vector<std::string> fault_texts;
  // The default of 1 means a run without --seed still fills the receiver reproducibly unless
  // --empty is given.
  std::uint64_t seed = 1;

  app.add_option("--ports-dir", options.ports_dir, "port-map folder where COM<N> is linked (default: the port map)");
  // required() makes parsing fail without --com, and CLI::Range keeps N within 1..255.
  app.add_option("--com", options.com, "port number N: the link is named COM<N>")->required()->check(CLI::Range(1, 255));
  app.add_option("--model", model, "receiver model")->check(CLI::IsMember({"px48", "px16"}));
  app.add_option("--firmware", options.identity.firmware, "firmware version text");
  app.add_option("--serial", options.identity.serial, "serial number");
  app.add_option("--format-version", options.identity.format_version, "format version of the device information");
  // The option pointer is kept so that user->count() can later tell an explicit --user from the
  // default, which decides whether a loaded state's user name is overwritten.
  auto* user = app.add_option("--user", options.user_name, "user name (at most 13 characters)");
  auto* seed_option = app.add_option("--seed", seed, "fill the receiver reproducibly from this seed (default 1)");
  auto* empty = app.add_flag("--empty", options.empty, "start with no waypoints, routes, track or log");
  app.add_flag("--full", options.seed.full, "with a seed: fill every capacity (1000 waypoints, 20 routes, 8192 points)");
  std::uint32_t waypoints = 0;
  std::uint32_t routes = 0;
  // The counts live in locals and are copied into options.seed only when their option was given,
  // so an absent option leaves the seed's own default instead of forcing 0.
  auto* waypoints_option = app.add_option("--waypoints", waypoints, "with a seed: exactly N waypoints, none deleted")
                               ->check(CLI::Range(0u, kWaypointCapacity));
  auto* routes_option =
      app.add_option("--routes", routes, "with a seed: exactly N routes")->check(CLI::Range(0u, kRouteCapacity));
  std::uint32_t log_records = 0;
  auto* log_records_option =
      app.add_option("--log-records", log_records, "with a seed: exactly N log records (positions, a fix a second)")
          ->check(CLI::Range(0u, kLogCapacityRecords));
  app.add_option("--state", options.state_file, "load the memory from FILE if it exists, save it there at exit");
  app.add_flag("--baud-pacing", options.baud_pacing, "send no faster than 115200 baud 8N1 (11520 bytes/s)");
  app.add_flag("--pace-requests", options.pace_requests,
               "take the application's frames in no faster than 11520 bytes/s either, as a real line brings them");
  std::string speeds_lengths;
  auto* speeds_option = app.add_option("--speeds-length", speeds_lengths,
                                       "A,B: data bytes of the two speed-history replies (up to 4000 each)");
  app.add_option("--fault", fault_texts, "a fault to show; repeatable (see sim/README.md)");
  app.add_flag("--log-requests", options.log_requests, "print a line for every request received");
  app.add_flag("--log-frames", options.log_frames, "print the name and length field of every good frame received");
  // --empty cannot be combined with the seed or any count option; CLI11 reports such a combination
  // as a ParseError, which exits with 2 below.
  empty->excludes(seed_option);
  empty->excludes(waypoints_option);
  empty->excludes(routes_option);
  empty->excludes(log_records_option);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // CLI::Success is thrown for --help; app.exit prints the help and returns its code.
    return app.exit(e);  // --help
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;  // a bad command line, whatever CLI11 calls it
  }

  // 13 characters plus the terminating zero fill the 14-byte user name slot in the memory window.
  if (options.user_name.size() > 13) {
    std::cerr << "roamsync-sim: --user takes at most 13 characters\n";
    return 2;
  }
  options.user_name_given = user->count() > 0;
  // '300,4000' reads a=300, comma=',' and b=4000 and reaches eof; '300;4000' fails the comma test,
  // '300,4000x' fails the eof test, and any value above 4000 is refused.
  if (speeds_option->count() > 0) {
    unsigned a = 0, b = 0;
    char comma = 0;
    std::istringstream in(speeds_lengths);
    if (!(in >> a >> comma >> b) || comma != ',' || !in.eof() || a > 4000 || b > 4000) {
      std::cerr << "roamsync-sim: --speeds-length takes A,B with each up to 4000\n";
      return 2;
    }
    // Once set, the receiver pads its speed-history texts with '.' or cuts them to exactly these
    // lengths.
    options.identity.speeds_lengths = std::pair{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b)};
  }
  options.seed.seed = seed;
  if (waypoints_option->count() > 0) options.seed.waypoints = waypoints;
  if (routes_option->count() > 0) options.seed.routes = routes;
  if (log_records_option->count() > 0) options.seed.log_records = log_records;
  options.identity.model = model == "px16" ? Model::kPx16 : Model::kPx48;
  // Every rule goes into options.faults; some kinds are also folded into the identity because the
  // receiver reads those settings there rather than from the fault plan.
  for (const auto& text : fault_texts) {
    std::string error;
    const auto rule = ParseFaultRule(text, &error);
    if (!rule) {
      std::cerr << "roamsync-sim: " << error << '\n';
      return 2;
    }
    if (rule->kind == FaultRule::Kind::kNoModelProbe) options.identity.answers_model_probe = false;
    if (rule->kind == FaultRule::Kind::kUpdateMode) options.identity.update_mode = true;
    if (rule->kind == FaultRule::Kind::kClaimTrackPoints) {
      // Clamped because the device information field is 16 bits wide: an amount of 70000 becomes
      // 65535.
      options.identity.claimed_track_points = static_cast<std::uint16_t>(std::min<std::uint32_t>(rule->amount, 0xFFFF));
    }
    if (rule->kind == FaultRule::Kind::kCorruptAfterWrite) options.identity.corrupt_after_write = rule->amount;
    if (rule->kind == FaultRule::Kind::kTrackAddress) options.identity.claimed_track_address = rule->amount;
    options.faults.push_back(*rule);
  }
  if (options.ports_dir.empty()) {
    // Without --ports-dir the folder comes from the port map named by the environment, with getenv
    // passed in as the lookup; an empty result is a usage error below.
    options.ports_dir = roamsync::PortMapFromEnvironment([](const char* name) { return std::getenv(name); }).folder;
  }
  if (options.ports_dir.empty()) {
    std::cerr << "roamsync-sim: no --ports-dir given and no port-map folder can be named\n";
    return 2;
  }
  return RunSimulator(options);
}
