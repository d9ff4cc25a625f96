#pragma once
// The check before a "Write": the files read with the uploads' own readers, set against the
// receiver's counts, and said in the log: what each upload would send, the names the receiver's
// encoding changes, the room used and left, and the refusals the uploads would give. Only the
// device information is asked for; nothing is sent to the receiver's tables.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "navdata/upload.h"

namespace roamsync {

// The question after a check that found nothing to refuse.
inline constexpr std::string_view kGoOnQuestion = "Write these to the receiver?";

struct UploadCheck {
  bool refusals = false;                 // an upload would refuse its file
  std::optional<UploadOutcome> stopped;  // the check could not be made (the counts could not be had)
};

// Asks for the files not yet named (a cancelled dialog leaves the kind out), asks the route
// question for an OziExplorer route file, and logs the check. files and route_points receive
// the choices, for the uploads that may follow.
UploadCheck CheckUploads(DeviceSession& session, Ui& ui, const std::array<bool, 3>& selected, TextFormat format,
                         const std::string& folder, const LocalTime& now,
                         std::array<std::optional<std::string>, 3>& files, RoutePoints& route_points);

}  // namespace roamsync
