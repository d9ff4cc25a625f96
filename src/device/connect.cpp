#include "device/connect.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "link/clock.h"
#include "link/command_set.h"
#include "link/port_map.h"
#include "link/transactions.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
constexpr unsigned kAfterFailurePauseMs = 100;
constexpr unsigned kSettlePauseMs = 1000;  // the receiver needs this after the handshake
constexpr std::string_view kUnknownUser = "unknown";
constexpr std::string_view kTagUser = "GPS USER";
constexpr std::string_view kTagSerial = "00000000";

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : text.substr(first);
}

std::unique_ptr<SerialLink> OpenPort(const std::string& port_text) {
  if (const std::uint8_t number = SelectedPortNumber(port_text); number != 0) {
    return SerialLink::Open(number, kReceiverPortDefinition);
  }
  if (port_text.empty()) return nullptr;
  return SerialLink::Open(port_text, kReceiverPortDefinition);
}

void ReadVersion(DeviceSession& session, Ui& ui) {
  if (!Query(*session.link, session.rx, *FindCommand(MID_QUERY_VERSION))) return;
  const auto data = session.rx.ReplyPayload();
  std::string text(data.begin(), data.end());
  text = text.substr(0, text.find('\0'));
  if (text.size() > kVersionTextLimit) text.resize(kVersionTextLimit);
  session.version_text = text;
  ParseVersionText(text, session.firmware);
  if (session.log_gauge_live) {
    ui.ShowLogGauge(MakeGauge(session.info.log_record_count(), session.firmware.log_capacity, false));
  }
}
}  // namespace

std::uint8_t SelectedPortNumber(const std::string& port_text) {
  return static_cast<std::uint8_t>(PortNumberFromText(port_text));
}

ConnectResult ConnectDevice(DeviceSession& session, Ui& ui, bool interactive) {
  const int language = ui.Language();
  ui.SetBusy(true);
  session.link = OpenPort(session.port_text);
  if (!session.link) {
    if (interactive) ui.ShowMessage(UiText(text::kFailedToOpenPort, language), "", MessageButtons::kOk);
    ui.Beep(kBeepQuestion);
    ui.SetBusy(false);
    return ConnectResult::kOpenFailed;
  }

  if (!CommandWithAck(*session.link, session.rx, *FindCommand(MID_SYNC))) {
    ui.Beep(kBeepQuestion);
    const bool needs_update = CommandWithAck(*session.link, session.rx, *FindCommand(MID_UPDATE_PROBE));
    if (needs_update) {
      ui.LogMessage(UiTextIn(text::kFirmwareUpdate, language));
    } else if (interactive) {
      ui.LogMessage(UiTextIn(text::kNoDevice, language));
    }
    DelayMs(kAfterFailurePauseMs);
    Disconnect(session, ui);
    DelayMs(kSettlePauseMs);
    return needs_update ? ConnectResult::kUpdateRequired : ConnectResult::kNoDevice;
  }

  ReadVersion(session, ui);
  session.last_port = SelectedPortNumber(session.port_text);

  const bool px48 = CommandWithAck(*session.link, session.rx, *FindCommand(MID_MODEL_PROBE));
  session.model = px48 ? Model::kPx48 : Model::kPx16;
  session.window_base = px48 ? kPx48WindowBase : kPx16WindowBase;
  session.window_size = kMemoryWindowSize;
  session.device_name = "GPS Device";
  if (session.announce_found) {
    ui.LogMessage(UiTextIn(text::kDeviceFound, language));
    session.announce_found = false;
  }
  DelayMs(kSettlePauseMs);
  return ConnectResult::kConnected;
}

bool Connect(DeviceSession& session, Ui& ui, bool interactive) {
  const ConnectResult result = ConnectDevice(session, ui, interactive);
  session.last_connect = result;
  return result == ConnectResult::kConnected;
}

void Disconnect(DeviceSession& session, Ui& ui) {
  if (session.link) {
    session.link->Close();
    session.link.reset();
  }
  ui.SetBusy(false);
}

int QueryDeviceInfo(DeviceSession& session, DeviceInfo* info) {
  if (!info) return kQueryNoRecord;
  if (session.link && Query(*session.link, session.rx, *FindCommand(MID_QUERY_INFO))) {
    // A short record is taken as far as it goes; the rest reads as zero.
    const auto data = session.rx.ReplyPayload();
    info->bytes.fill(0);
    std::copy_n(data.begin(), std::min(data.size(), kDeviceInfoSize), info->bytes.begin());
    if (info->format_version() < kFormatWithUserName) info->set_user_name(std::string(kUnknownUser));
    return kQueryOk;
  }
  std::fill_n(info->bytes.begin(), 16, 0);
  info->set_user_name(std::string(kUnknownUser));
  info->set_log_record_count(0);
  return kQueryNoReply;
}

Gauge MakeGauge(int count, int capacity, bool red_at_exactly_80) {
  Gauge gauge;
  gauge.percent = capacity > 0 ? count * 100 / capacity : 0;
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
  if (info.format_version() >= kFormatWithLogCount) display.log_records = std::to_string(info.log_record_count());
  display.gauges[kGaugeWaypoints] = MakeGauge(info.waypoint_count(), kWaypointCapacity, true);
  display.gauges[kGaugeRoutes] = MakeGauge(info.route_count(), kRouteCapacity, true);
  display.gauges[kGaugeTrack] = MakeGauge(info.track_point_count(), kTrackCapacity, false);
  display.gauges[kGaugeLog] = MakeGauge(info.log_record_count(), session.firmware.log_capacity, false);
  return display;
}

void ShowDeviceInfo(const DeviceSession& session, Ui& ui, const DeviceInfo& info) {
  ui.ShowDeviceInfo(MakeDeviceInfoDisplay(session, info));
}

int RefreshDeviceInfo(DeviceSession& session, Ui& ui) {
  const int result = QueryDeviceInfo(session, &session.info);
  if (result == kQueryOk) ShowDeviceInfo(session, ui, session.info);
  return result;
}

std::string FormatDeviceTag(std::string user, const std::string& serial, int year, int month, int day, int hour,
                            int minute, int second) {
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
  return Trimmed(std::move(user)) + "_" + serial + "_" + stamp;
}

DeviceTag BuildDeviceTag(DeviceSession& session, Ui& ui) {
  DeviceTag result;
  std::string user(kTagUser);
  std::string serial(kTagSerial);
  if (Connect(session, ui, false)) {
    if (QueryDeviceInfo(session, &session.info) == kQueryOk) {
      ShowDeviceInfo(session, ui, session.info);
      serial = FormatSerialNumber(session.info.serial_number());
      user = session.info.user_name();
    }
    Disconnect(session, ui);
    result.connected = true;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  result.tag = FormatDeviceTag(user, serial, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec);
  return result;
}

void ConnectButtonClick(DeviceSession& session, Ui& ui) {
  if (ui.IsBusy()) return;
  if (session.connected_toggle) {
    session.connected_toggle = false;
    if (session.link) Disconnect(session, ui);
    ui.SetConnectCaption(text::kConnect);
    return;
  }
  if (!BuildDeviceTag(session, ui).connected) {
    ui.ShowMessage(UiText(text::kConnectionFailed, ui.Language()), "", MessageButtons::kOk);
    return;
  }
  session.connected_toggle = true;
  ui.SetConnectCaption(text::kDisconnect);
}

}  // namespace roamsync
