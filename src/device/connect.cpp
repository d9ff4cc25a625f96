/*
 * Connects to the receiver over a serial link, identifies its model and firmware, and reads and
 * checks its 32-byte device information record. ConnectDevice opens the port named in the session,
 * runs a sync handshake, reads the version and probes the model, leaving the link open and the Ui
 * busy on success; a step that ends the handshake early goes through Disconnect, or clears busy
 * itself when the port never opened. QueryDeviceInfo copies a reply into a DeviceInfo only after
 * CheckDeviceInfo accepts it, and the display, gauge and tag helpers turn that record into what
 * the window and file names show.
 */
#include "device/connect.h"

#include <cctype>

#include <algorithm>
#include <cstdio>

#include "device/local_time.h"
#include "link/waiting.h"
#include "link/command_set.h"
#include "link/port_map.h"
#include "link/transactions.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
// Waited after a failed sync, before the link is closed.
constexpr unsigned kAfterFailurePauseMs = 100;
constexpr unsigned kSettlePauseMs = 1000;  // the receiver needs this after the handshake
constexpr std::string_view kUnknownUser = "unknown";
constexpr std::string_view kTagUser = "GPS USER";
constexpr std::string_view kTagSerial = "00000000";

// Strips blanks from both ends only, inner ones stay: "  Bob  " gives "Bob", and all blanks give
// an empty string.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : text.substr(first);
}

std::unique_ptr<SerialLink> OpenPort(DeviceSession& session) {
  // Set before anything is tried, so an empty path returns null with kNotFound already recorded.
  session.last_open_error = PortOpenError::kNotFound;
  std::string path = session.port_text;
  // A numbered port text is looked up in the port map, "COM7" through number 7; any other text is
  // used as the device path itself.
  if (const std::uint8_t number = SelectedPortNumber(session.port_text); number != 0) {
    path = DevicePathForPort(session.port_map, number);
  }
  if (path.empty()) return nullptr;
  return SerialLink::Open(path, kReceiverPortDefinition, &session.last_open_error);
}

// Reads the firmware version. A receiver that does not answer keeps what an earlier connect
// learnt, which is said in the log so nobody mistakes "0000" for the firmware's own answer.
StepResult ReadVersion(DeviceSession& session, Ui& ui) {
  const StepResult result = Query(*session.link, session.rx, *FindCommand(MID_QUERY_VERSION));
  // Recorded so later code can tell a freshly reported version from one kept from before.
  session.version_reported = static_cast<bool>(result);
  if (!result) {
    // The caller logs an interruption, so only a plain missing reply is logged here.
    if (!result.interrupted()) {
      ui.LogMessage("The receiver did not report its firmware version: keeping \"" + session.version_text +
                    "\" and a log capacity of " + std::to_string(session.firmware.log_capacity) + " records");
    }
    return result;
  }
  const auto data = session.rx.ReplyPayload();
  std::string text(data.begin(), data.end());
  // The version is the text up to the first NUL, then cut to kVersionTextLimit characters.
  text = text.substr(0, text.find('\0'));
  if (text.size() > kVersionTextLimit) text.resize(kVersionTextLimit);
  session.version_text = text;
  ParseVersionText(text, session.firmware);
  // The window shows this only while its log gauge follows device changes.
  ui.ShowLogGauge(MakeGauge(session.info.log_record_count(), session.firmware.log_capacity, false));
  return result;
}

// A handshake step that could not go on: the device went away or the person stopped it.
ConnectResult InterruptedHandshake(DeviceSession& session, Ui& ui, const StepResult& step) {
  // A cancel request and a lost device give different log lines and results; either way the link
  // is closed and busy cleared.
  ui.LogMessage(step.cancelled() ? CancelledMessage(ui.Language()) : UnpluggedMessage(session, ui.Language()));
  Disconnect(session, ui);
  return step.cancelled() ? ConnectResult::kCancelled : ConnectResult::kLinkLost;
}
}  // namespace

std::uint8_t SelectedPortNumber(const std::string& port_text) {
  return static_cast<std::uint8_t>(PortNumberFromText(port_text));
}

ConnectResult ConnectDevice(DeviceSession& session, Ui& ui, bool interactive) {
  const int language = ui.Language();
  // Busy stays on after success; each early return below clears it through Disconnect or directly.
  ui.SetBusy(true);
  session.link = OpenPort(session);
  if (!session.link) {
    if (interactive) ui.ShowMessage(UiText(TextId::kFailedToOpenPort, language), "", MessageButtons::kOk);
    // The box says that it failed; the log says which port and why.
    ui.LogMessage(std::string(UiTextIn(TextId::kFailedToOpenPort, language)) + session.port_text + ": " +
                  std::string(DescribePortOpenError(session.last_open_error)));
    ui.Beep(kBeepQuestion);
    ui.SetBusy(false);
    return ConnectResult::kOpenFailed;
  }

  Waiting& waiting = session.rx.waiting();
  const StepResult synced = CommandWithAck(*session.link, session.rx, *FindCommand(MID_SYNC));
  if (synced.interrupted()) return InterruptedHandshake(session, ui, synced);
  // A receiver that does not acknowledge the sync is probed once more to see whether it awaits a
  // firmware update, which decides between kUpdateRequired and kNoDevice.
  if (!synced) {
    ui.Beep(kBeepQuestion);
    const StepResult probe = CommandWithAck(*session.link, session.rx, *FindCommand(MID_UPDATE_PROBE));
    if (probe.interrupted()) return InterruptedHandshake(session, ui, probe);
    if (probe) {
      ui.LogMessage(UiTextIn(TextId::kFirmwareUpdate, language));
    } else if (interactive) {
      ui.LogMessage(UiTextIn(TextId::kNoDevice, language));
    }
    // A short pause, the close, then the settle pause before the failure result is returned.
    PauseMs(waiting, kAfterFailurePauseMs);
    Disconnect(session, ui);
    PauseMs(waiting, kSettlePauseMs);
    return probe ? ConnectResult::kUpdateRequired : ConnectResult::kNoDevice;
  }

  // A version read that fails without interruption does not end the handshake: the session keeps
  // the earlier version and log capacity.
  if (const StepResult version = ReadVersion(session, ui); version.interrupted()) {
    return InterruptedHandshake(session, ui, version);
  }
  session.last_port = SelectedPortNumber(session.port_text);

  const StepResult px48 = CommandWithAck(*session.link, session.rx, *FindCommand(MID_MODEL_PROBE));
  if (px48.interrupted()) return InterruptedHandshake(session, ui, px48);
  // An acknowledged model probe means a PX48 and no acknowledgement a PX16; the memory window base
  // follows the model.
  session.model = px48 ? Model::kPx48 : Model::kPx16;
  session.window_base = px48 ? kPx48WindowBase : kPx16WindowBase;
  session.window_size = kMemoryWindowSize;
  session.device_name = "GPS Device";
  // The found line is logged once, until something sets announce_found again.
  if (session.announce_found) {
    ui.LogMessage(UiTextIn(TextId::kDeviceFound, language));
    session.announce_found = false;
  }
  PauseMs(waiting, kSettlePauseMs);
  return ConnectResult::kConnected;
}

bool Connect(DeviceSession& session, Ui& ui, bool interactive) {
  const ConnectResult result = ConnectDevice(session, ui, interactive);
  // Stored so callers can see why the boolean result is false.
  session.last_connect = result;
  return result == ConnectResult::kConnected;
}

void Disconnect(DeviceSession& session, Ui& ui) {
  if (session.link) {
    session.link->Close(session.rx.waiting());
    session.link.reset();
  }
  ui.SetBusy(false);
}

InfoQuery QueryDeviceInfo(DeviceSession& session, DeviceInfo* info) {
  // Without a record there is nothing to fill, and nothing is sent.
  if (!info) return {InfoStatus::kNoRecord, {}};
  // Stays kNoReply when no link is open.
  InfoQuery query{InfoStatus::kNoReply, {}};
  if (session.link) {
    const StepResult answered = Query(*session.link, session.rx, *FindCommand(MID_QUERY_INFO));
    if (answered.link_lost()) query.status = InfoStatus::kLinkLost;
    if (answered.cancelled()) query.status = InfoStatus::kCancelled;
    // A reply replaces the status with CheckDeviceInfo's verdict; without one, a lost link or a
    // cancel request sets its own status and a silent receiver stays kNoReply.
    if (answered) query = CheckDeviceInfo(session.rx.ReplyPayload());
  }
  if (query.status == InfoStatus::kOk) {
    std::copy_n(session.rx.ReplyPayload().begin(), kDeviceInfoSize, info->bytes.begin());
    // Formats below 18 carry no user name, so "unknown" replaces whatever those bytes hold.
    if (info->format_version() < kFormatWithUserName) info->set_user_name(std::string(kUnknownUser));
    return query;
  }
  // The first 16 bytes hold the counts, address, serial and format version; the name and log count
  // are then set on their own, so the whole record is reset.
  std::fill_n(info->bytes.begin(), 16, 0);
  info->set_user_name(std::string(kUnknownUser));
  info->set_log_record_count(0);
  return query;
}

InfoQuery CheckDeviceInfo(std::span<const std::uint8_t> reply) {
  if (reply.size() < kDeviceInfoSize) {
    // A 20-byte reply gives the detail "20 of 32 bytes".
    return {InfoStatus::kShortRecord, std::to_string(reply.size()) + " of " + std::to_string(kDeviceInfoSize) + " bytes"};
  }
  DeviceInfo record;
  std::copy_n(reply.begin(), kDeviceInfoSize, record.bytes.begin());
  // A count beyond what any receiver holds means the bytes are not a device record (a late
  // answer to another request, say), and believing them would send every phase astray.
  const bool log_valid = record.format_version() >= kFormatWithLogCount;
  // 1001 waypoints or 21 routes, for example, reject the record; the log count is judged only from
  // format 20 on, where it is valid.
  if (record.waypoint_count() > kWaypointCapacity || record.route_count() > kRouteCapacity ||
      (log_valid && record.log_record_count() > kLogCapacityOld)) {
    return {InfoStatus::kImplausible, std::to_string(record.waypoint_count()) + " waypoints, " +
                                          std::to_string(record.route_count()) + " routes, " +
                                          std::to_string(record.log_record_count()) + " log records"};
  }
  return {InfoStatus::kOk, {}};
}

Gauge MakeGauge(int count, int capacity, bool red_at_exactly_80) {
  Gauge gauge;
  // Integer percentage, truncated: 799 of 1000 gives 79, and a capacity of 0 gives 0 rather than a
  // division by zero.
  gauge.percent = capacity > 0 ? count * 100 / capacity : 0;
  // With red_at_exactly_80, 16 of 20 routes (80 %) is red; without it, 6554 of 8192 track points
  // (80 %) stays green.
  const bool red = red_at_exactly_80 ? gauge.percent >= 80 : gauge.percent > 80;
  gauge.colour = red ? GaugeColour::kRed : GaugeColour::kGreen;
  return gauge;
}

DeviceInfoDisplay MakeDeviceInfoDisplay(const DeviceSession& session, const DeviceInfo& info) {
  DeviceInfoDisplay display;
  display.serial = FormatSerialNumber(info.serial_number());
  display.waypoints = std::to_string(info.waypoint_count());
  display.routes = std::to_string(info.route_count());
  display.track = std::to_string(info.track_point_count());
  display.user_name = info.user_name();
  display.model = session.model == Model::kPx48 ? "Sprite PX48" : "Roam PX16 ";
  // The log count is shown only from format 20; before that the field stays empty.
  if (info.format_version() >= kFormatWithLogCount) display.log_records = std::to_string(info.log_record_count());
  display.gauges[kGaugeWaypoints] = MakeGauge(info.waypoint_count(), kWaypointCapacity, true);
  display.gauges[kGaugeRoutes] = MakeGauge(info.route_count(), kRouteCapacity, true);
  display.gauges[kGaugeTrack] = MakeGauge(info.track_point_count(), kTrackCapacity, false);
  // The log gauge's capacity comes from the firmware version read at connect.
  display.gauges[kGaugeLog] = MakeGauge(info.log_record_count(), session.firmware.log_capacity, false);
  return display;
}

void ShowDeviceInfo(const DeviceSession& session, Ui& ui, const DeviceInfo& info) {
  ui.ShowDeviceInfo(MakeDeviceInfoDisplay(session, info));
}

InfoStatus RefreshDeviceInfo(DeviceSession& session, Ui& ui) {
  const InfoQuery query = QueryDeviceInfo(session, &session.info);
  switch (query.status) {
    case InfoStatus::kOk: ShowDeviceInfo(session, ui, session.info); break;
    case InfoStatus::kNoReply: ui.LogMessage("The receiver did not send its device information."); break;
    case InfoStatus::kShortRecord:
      ui.LogMessage("The receiver's device information came short (" + query.detail + "): not used.");
      break;
    case InfoStatus::kImplausible:
      ui.LogMessage("The receiver's device information cannot be right (" + query.detail + "): not used.");
      break;
    case InfoStatus::kLinkLost: ui.LogMessage(UnpluggedMessage(session, ui.Language())); break;
    case InfoStatus::kCancelled: ui.LogMessage(CancelledMessage(ui.Language())); break;
    // The session's own record is always passed here, and a missing record logs nothing.
    case InfoStatus::kNoRecord: break;
  }
  return query.status;
}

std::string UnpluggedMessage(const DeviceSession& session, int language) {
  return std::string(UiTextIn(TextId::kDeviceUnplugged, language)) + "[" + session.port_text +
         "]: the receiver went away during the command";
}

std::string CancelledMessage(int language) { return std::string(UiTextIn(TextId::kFailed, language)) + "(cancelled)"; }

std::string FormatDeviceTag(std::string user, const std::string& serial, int year, int month, int day, int hour,
                            int minute, int second) {
  char stamp[32];
  // The year has four digits and month, day, hour, minute and second two each, 15 characters in
  // all.
  std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
  // The tag names files: a receiver's name holding a folder separator or a leading dot must
  // not take them out of the folder they belong in, so anything but letters, digits, blanks,
  // '-' and '_' becomes '_'.
  std::string name = Trimmed(std::move(user));
  // Trimming runs first, so a leading dot is replaced rather than kept: "a/b.c" becomes "a_b_c".
  for (char& c : name) {
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  return name + "_" + serial + "_" + stamp;
}

DeviceTag BuildDeviceTag(DeviceSession& session, Ui& ui) {
  DeviceTag result;
  // These defaults stay when no receiver connects or its record is not accepted.
  std::string user(kTagUser);
  std::string serial(kTagSerial);
  // Connects without messages; connected is true even when the record query then fails.
  if (Connect(session, ui, false)) {
    if (QueryDeviceInfo(session, &session.info).status == InfoStatus::kOk) {
      ShowDeviceInfo(session, ui, session.info);
      serial = FormatSerialNumber(session.info.serial_number());
      user = session.info.user_name();
    }
    Disconnect(session, ui);
    result.connected = true;
  }
  const LocalTime now = CurrentLocalTime();
  // The time comes from the local clock, taken after the receiver is released.
  result.tag = FormatDeviceTag(user, serial, now.year, now.month, now.day, now.hour, now.minute, now.second);
  return result;
}

void ConnectButtonClick(DeviceSession& session, Ui& ui, bool& connected_toggle) {
  // Ignored while a command holds the Ui busy.
  if (ui.IsBusy()) return;
  if (connected_toggle) {
    connected_toggle = false;
    if (session.link) Disconnect(session, ui);
    ui.SetConnectCaption(TextId::kConnect);
    return;
  }
  // BuildDeviceTag closes the link before returning, so a successful click sets the toggle with no
  // link open.
  if (!BuildDeviceTag(session, ui).connected) {
    ui.ShowMessage(UiText(TextId::kConnectionFailed, ui.Language()), "", MessageButtons::kOk);
    return;
  }
  connected_toggle = true;
  ui.SetConnectCaption(TextId::kDisconnect);
}

}  // namespace roamsync
