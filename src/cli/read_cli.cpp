/*
 * Turns the read subcommand's options into DownloadOptions, applying the window's refusals before
 * any port is touched. It then runs the download and prints the files written and what was not
 * complete. ParseOutputList is shared with the logger commands.
 */
#include "cli/read_cli.h"

#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/exit_codes.h"

namespace roamsync {

bool ParseOutputList(const std::string& list, OutputChoices& choices, std::string* bad) {
  // All five choices start false, so an empty list selects none. Empty items, as in "gpx,,kml",
  // are skipped, and the first unknown item stops parsing with the choices only partly set.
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

bool MakeDownloadOptions(const ReadCliOptions& options, DownloadOptions* download, std::string* problem) {
  std::string bad;
  if (!ParseOutputList(options.outputs, download->outputs, &bad)) {
    *problem = "unknown output \"" + bad + "\" (choose from nmea,gpx,kml,plt,wpt)";
    return false;
  }
  const FileFormat* format = FindFormat(options.format);
  if (!format) {
    *problem = "unknown format \"" + options.format + "\" (choose from " + FormatNames() + ")";
    return false;
  }
  if (options.out.empty()) {
    *problem = "--out needs a folder";
    return false;
  }
  // No data flag means all three, like the window's boxes at start.
  const bool any = options.waypoints || options.routes || options.track;
  // With --track alone, waypoints and routes become false and track true; with no flag all three
  // are true.
  download->waypoints = !any || options.waypoints;
  download->routes = !any || options.routes;
  download->track = !any || options.track;
  download->format = format->id;
  // Only an explicit --prefix, even an empty one, replaces the default.
  if (options.prefix_given) download->prefix = options.prefix;
  download->auto_sequence = !options.no_sequence;
  std::error_code ec;
  download->output_folder = std::filesystem::absolute(options.out, ec).lexically_normal().string();
  if (ec) {
    *problem = "--out \"" + options.out + "\": " + ec.message();
    return false;
  }
  // out is non-empty and absolute() succeeded, so back() has a character to read.
  if (download->output_folder.back() != '/') download->output_folder += '/';
  // The window's refusals, said for a command line, before any port is touched.
  if (const auto refusal = RefusalOf(*download)) {
    switch (*refusal) {
      case TextId::kNoOutputTypes: *problem = "--outputs names no output (choose from nmea,gpx,kml,plt,wpt)"; break;
      case TextId::kInvalidFileName:
        *problem = options.prefix.size() > kLongestPrefix
                       ? "--prefix is too long: at most " + std::to_string(kLongestPrefix) + " bytes keep the file names within 255"
                       : "--prefix holds what a file name cannot take (;=+<>|\"[]\\/':*?, a control character, or bytes "
                         "that are not UTF-8)";
        break;
      // Every other refusal is reported as the chosen format having no routes.
      default: *problem = "nothing to read: the format " + options.format + " has no routes"; break;
    }
    return false;
  }
  return true;
}

int RunRead(DeviceSession& session, TerminalUi& ui, const DownloadOptions& download, std::uint16_t sequence) {
  SequenceCounter counter{sequence};
  const DownloadReport report = ReadCommand(session, ui, download, counter);
  ui.FinishProgress();
  // These two results return before the lists are printed; other results print the files even when
  // the download is incomplete.
  if (report.result == DownloadResult::kRefused || report.result == DownloadResult::kConnectFailed) {
    return ExitStatusOf(report.result, session.last_connect);  // the message is shown already
  }
  std::cout << "Files:\n";
  for (const auto& file : report.files) std::cout << "  " << file << '\n';
  if (!report.failures.empty()) {
    std::cout << "Not complete:\n";
    for (const auto& failure : report.failures) std::cout << "  " << failure << '\n';
  }
  std::cout << std::flush;
  // The status depends on both the download result and the last connection result.
  return ExitStatusOf(report.result, session.last_connect);
}

}  // namespace roamsync
