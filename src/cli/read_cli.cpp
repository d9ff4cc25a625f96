#include "cli/read_cli.h"

#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/exit_codes.h"
#include "device/connect.h"

namespace roamsync {

bool ParseOutputList(const std::string& list, OutputChoices& choices, std::string* bad) {
  choices = {false, false, false, false, false};
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (item == "nmea") choices.nmea = true;
    else if (item == "gpx") choices.gpx = true;
    else if (item == "kml") choices.kml = true;
    else if (item == "plt") choices.plt = true;
    else if (item == "wpt") choices.wpt = true;
    else if (!item.empty()) {
      *bad = item;
      return false;
    }
  }
  return true;
}

int RunRead(DeviceSession& session, TerminalUi& ui, const ReadCliOptions& options) {
  DownloadOptions download;
  std::string bad;
  if (!ParseOutputList(options.outputs, download.outputs, &bad)) {
    std::cerr << "roamsync: unknown output \"" << bad << "\" (choose from nmea,gpx,kml,plt,wpt)\n";
    return exit_code::kUsage;
  }
  // No data flag means all three, like the window's boxes at start.
  const bool any = options.waypoints || options.routes || options.track;
  download.waypoints = !any || options.waypoints;
  download.routes = !any || options.routes;
  download.track = !any || options.track;
  download.format = options.format == "wpplus" ? TextFormat::kWaypointPlus
                    : options.format == "raw"  ? TextFormat::kRaw
                                               : TextFormat::kOzi;
  if (options.prefix_given) download.prefix = options.prefix;
  download.auto_sequence = !options.no_sequence;

  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  download.output_folder = std::filesystem::absolute(options.out, ec).lexically_normal().string();
  if (download.output_folder.empty() || download.output_folder.back() != '/') download.output_folder += '/';

  SequenceCounter counter{static_cast<std::uint16_t>(options.sequence)};
  DownloadReport report;
  const int result = ReadCommand(session, ui, download, counter, &report);
  ui.FinishProgress();
  if (result < 0) return exit_code::kUsage;  // a check refused the choices; its message is shown
  if (result == kDownloadConnectFailed) {
    switch (session.last_connect) {
      case ConnectResult::kOpenFailed: return exit_code::kPortNotOpened;
      case ConnectResult::kUpdateRequired: return exit_code::kUpdateRequired;
      default: return exit_code::kNoDevice;
    }
  }
  std::cout << "Files:\n";
  for (const auto& file : report.files) std::cout << "  " << file << '\n';
  return result == kDownloadDone ? exit_code::kOk : exit_code::kFailed;
}

}  // namespace roamsync
