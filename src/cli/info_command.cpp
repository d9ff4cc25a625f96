/*
 * Connects, refreshes the device information and disconnects before anything is printed. The
 * report then draws on the UI's last displayed device info and the session's decoded info. A table
 * of four fills pairs each count with its capacity and the gauge the UI computed. The same table
 * feeds both the JSON report and the aligned text lines.
 */
#include "cli/info_command.h"

#include <nlohmann/json.hpp>

#include <iomanip>

#include "cli/exit_codes.h"
#include "device/connect.h"

namespace roamsync {

namespace {
// One capacity row: the JSON key, the text label, the count as displayed text, the capacity, and
// the gauge whose percent and colour are reported.
struct Fill {
  const char* key;
  const char* label;
  std::string count;
  int capacity;
  Gauge gauge;
};

const char* ColourName(GaugeColour colour) { return colour == GaugeColour::kRed ? "red" : "green"; }
}  // namespace

int RunInfo(DeviceSession& session, TerminalUi& ui, const InfoOptions& options, std::ostream& out) {
  const ConnectResult connected = ConnectDevice(session, ui, true);
  if (connected != ConnectResult::kConnected) return ExitStatusOf(connected);
  // Disconnect runs before the query's status is checked, so the port is released on every path
  // after a successful connect.
  const InfoStatus query = RefreshDeviceInfo(session, ui);  // it logs what went wrong
  Disconnect(session, ui);
  if (query == InfoStatus::kCancelled) return exit_code::kCancelled;
  // Without a device info recorded by the UI nothing can be reported, even when the query returned
  // kOk.
  if (query != InfoStatus::kOk || !ui.last_device_info()) return exit_code::kFailed;
  const DeviceInfoDisplay& shown = *ui.last_device_info();
  const DeviceInfo& info = session.info;
  // The log row takes its count from the session's decoded info and its capacity from the firmware
  // description, unlike the three rows taken from the display.
  const Fill fills[] = {
      {"waypoints", "Waypoints", shown.waypoints, kWaypointCapacity, shown.gauges[kGaugeWaypoints]},
      {"routes", "Routes", shown.routes, kRouteCapacity, shown.gauges[kGaugeRoutes]},
      {"track_points", "Track points", shown.track, kTrackCapacity, shown.gauges[kGaugeTrack]},
      {"log_records", "Log records", std::to_string(info.log_record_count()), session.firmware.log_capacity,
       shown.gauges[kGaugeLog]},
  };

  if (options.json) {
    nlohmann::ordered_json report;
    report["port"] = session.port_text;
    report["model"] = shown.model;
    report["serial"] = shown.serial;
    report["user"] = shown.user_name;
    if (session.version_reported) {
      report["firmware"] = session.version_text;
    } else {
      report["firmware"] = nullptr;
    }
    report["format_version"] = info.format_version();
    for (const auto& fill : fills) {
      // Counts are kept as displayed text and turned back into numbers for the JSON values.
      report[fill.key] = {{"count", std::stoi(fill.count)},
                          {"capacity", fill.capacity},
                          {"percent", fill.gauge.percent},
                          {"colour", ColourName(fill.gauge.colour)}};
    }
    // Log records are valid only from format version 20 on.
    if (!shown.log_records) report["log_records"]["count"] = nullptr;
    out << report.dump(2) << '\n';
    return exit_code::kOk;
  }

  // Labels with their colon are left-aligned in 15 columns. Example: "Port:" is followed by 10
  // spaces, then the value.
  auto line = [&out](const char* label, const std::string& value) {
    out << std::left << std::setw(15) << (std::string(label) + ":") << value << '\n';
  };
  line("Port", session.port_text);
  line("Model", shown.model);
  line("Serial number", shown.serial);
  line("User name", shown.user_name);
  line("Firmware", session.version_reported ? session.version_text : "not reported by the receiver");
  for (const auto& fill : fills) {
    // When the format version gives no log records, the text row names that version instead of a
    // count.
    if (std::string(fill.key) == "log_records" && !shown.log_records) {
      line(fill.label, "not reported (format version " + std::to_string(info.format_version()) + ")");
      continue;
    }
    line(fill.label, fill.count + " of " + std::to_string(fill.capacity) + " (" + std::to_string(fill.gauge.percent) +
                         " %, " + ColourName(fill.gauge.colour) + ")");
  }
  return exit_code::kOk;
}

}  // namespace roamsync
