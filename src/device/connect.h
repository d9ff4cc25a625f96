#pragma once
// Connecting to the receiver, identifying it, and its device information.
#include <span>
#include <string>

#include "device/device_session.h"
#include "ui/ui.h"

namespace roamsync {

// The port number of a port text: the number after its first three characters ("COM7" gives
// 7); 0 when there is none (a device path, say).
std::uint8_t SelectedPortNumber(const std::string& port_text);

// Opens the link on session.port_text, brings the receiver into step and identifies it. On
// success the link stays open and the busy indication stays on until Disconnect. Interactive
// callers are told of a port that cannot be opened and of a receiver that does not answer;
// the log always says which port could not be opened and why.
ConnectResult ConnectDevice(DeviceSession& session, Ui& ui, bool interactive);
bool Connect(DeviceSession& session, Ui& ui, bool interactive);
// Closes the link if one is open and ends the busy indication. Safe without a link.
void Disconnect(DeviceSession& session, Ui& ui);

enum class InfoStatus : std::uint8_t {
  kOk,
  kNoRecord,     // no record to fill was given
  kNoReply,      // no device-information reply came
  kShortRecord,  // the reply was shorter than the 32-byte record
  kImplausible,  // a count beyond the receiver's capacity: not a device record
  kLinkLost,     // the device went away
  kCancelled,    // the person stopped the command
};
struct InfoQuery {
  InfoStatus status = InfoStatus::kNoReply;
  std::string detail;  // what was wrong with the reply, for the log
};
// Reads the device information record into info. On anything but kOk the counts read as 0,
// the user name "unknown" and the log count 0.
InfoQuery QueryDeviceInfo(DeviceSession& session, DeviceInfo* info);
// Whether a reply can be a device information record: long enough, counts within capacity.
InfoQuery CheckDeviceInfo(std::span<const std::uint8_t> reply);
// What the "Device Info" group shows for a record.
DeviceInfoDisplay MakeDeviceInfoDisplay(const DeviceSession& session, const DeviceInfo& info);
void ShowDeviceInfo(const DeviceSession& session, Ui& ui, const DeviceInfo& info);
// Queries into the session's record and shows it on success; logs what went wrong otherwise.
InfoStatus RefreshDeviceInfo(DeviceSession& session, Ui& ui);

// The log line of a receiver that went away in the middle of a command.
std::string UnpluggedMessage(const DeviceSession& session, int language);
// The log line of a command the person stopped: " Failed (cancelled)".
std::string CancelledMessage(int language);

// The gauge of a count against a capacity: integer percentage, red from (or above) 80 %.
Gauge MakeGauge(int count, int capacity, bool red_at_exactly_80);

struct DeviceTag {
  bool connected = false;
  std::string tag;  // user _ serial _ date _ time
};
// Connects without messages, reads the device information and builds the tag; the tag is built
// also without a receiver, from "GPS USER" and "00000000".
DeviceTag BuildDeviceTag(DeviceSession& session, Ui& ui);
// Joins the parts of a tag: blanks stripped from the user name, date and time local.
std::string FormatDeviceTag(std::string user, const std::string& serial, int year, int month, int day, int hour,
                            int minute, int second);

// The connect button: toggles between connected and not, through a tag-building connection.
// The toggle belongs to the window; it only selects the button's caption.
void ConnectButtonClick(DeviceSession& session, Ui& ui, bool& connected_toggle);

}  // namespace roamsync
