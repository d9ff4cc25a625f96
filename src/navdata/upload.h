#pragma once
// The "Write" and "Delete" commands: waypoints, routes and the track from files on the PC into
// the receiver, and all of a kind out of it. The three uploads expect the link open; only the
// commands connect and disconnect. Every upload is checked against the receiver's capacity
// before anything is sent, and the track is verified against the receiver's own checksum.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_session.h"
#include "device/local_time.h"
#include "navdata/formats/format_table.h"
#include "ui/ui.h"

namespace roamsync {

// What an upload says when it refuses a file that does not fit.
inline constexpr std::string_view kTooManyWaypoints = "Exceed maximum waypoints error!";
inline constexpr std::string_view kTooManyTrackPoints = "Exceed maximum track points!";
inline constexpr std::string_view kTrackNotEmpty = "Delete old track before uploading new track!";

// How the points of an OziExplorer route file reach the receiver.
enum class RoutePoints : std::uint8_t {
  kAsk,        // the Yes/No question
  kAdd,        // Yes: each point is added as a new waypoint (with its description)
  kExisting,   // No: the points are the receiver's waypoints of the file's numbers
};

// Where an upload's file comes from and how its dialog looks.
struct UploadSource {
  TextFormat format = TextFormat::kOzi;  // the window's format choice: the dialog's default extension
  std::string folder;                    // the dialog's first folder
  std::optional<std::string> file;       // named in advance (the command line): no dialog
};

enum class UploadOutcome : std::uint8_t {
  kDone,
  kNotChosen,  // the dialog was cancelled: nothing to do
  kRefused,    // the file cannot be used or does not fit: nothing was sent
  kFailed,     // a transaction failed; what was sent before it stays on the receiver
  kCancelled,
  kLinkLost,
};

// The three uploads.
UploadOutcome UploadWaypoints(DeviceSession& session, Ui& ui, const UploadSource& source, const LocalTime& now);
UploadOutcome UploadRoutes(DeviceSession& session, Ui& ui, const UploadSource& source, RoutePoints points,
                           const LocalTime& now);
UploadOutcome UploadTrack(DeviceSession& session, Ui& ui, const UploadSource& source);

// Where the track area is: the address the device information gives when it is one of the two
// places a receiver keeps its track and does not lie inside the memory window of the model
// that answered (there it would be the waypoint table); otherwise the area right after that
// window, which is where the model keeps it (0x40120000 for a PX48).
std::uint32_t TrackAreaOf(const DeviceSession& session);
// The bytes an upload erases before writing length bytes of track: every erase unit it writes.
std::uint32_t TrackEraseLength(std::uint32_t length);

struct WriteChoices {
  bool waypoints = true;
  bool routes = true;  // ticked and enabled
  bool track = true;
  TextFormat format = TextFormat::kOzi;
  std::string folder;
  std::array<std::optional<std::string>, 3> files;  // per DataKind, named in advance
  RoutePoints route_points = RoutePoints::kAsk;
  bool check_first = false;  // say what would happen and ask before anything is sent
  bool dry_run = false;      // say what would happen and send nothing
};

struct WriteReport {
  bool ran = false;  // false: busy, nothing selected, or no connection
  std::optional<ConnectResult> connect;
  std::array<std::optional<UploadOutcome>, 3> outcomes;  // per DataKind, for the uploads that ran
  bool refused_by_check = false;  // the check found a refusal, or the person said no after it
  // Whether every upload that ran ended well (a cancelled dialog is no failure).
  bool AllDone() const;
};

// "Write": the selection, one link for the three uploads, each with its own file.
WriteReport WriteCommand(DeviceSession& session, Ui& ui, const WriteChoices& choices, const LocalTime& now);

struct DeleteChoices {
  bool routes = true;
  bool waypoints = true;
  bool track = true;
};
struct DeleteReport {
  bool ran = false;
  std::optional<ConnectResult> connect;
  bool any_failed = false;    // a selected kind was not deleted
  bool waypoints_kept = false;  // waypoints were selected but routes remain: not deleted, not logged
  bool interrupted = false;   // cancelled or the link was lost
};
// "Delete": all routes, then all waypoints (only when no route remains), then the track.
DeleteReport DeleteCommand(DeviceSession& session, Ui& ui, const DeleteChoices& choices);

}  // namespace roamsync
