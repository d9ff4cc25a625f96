#include "navdata/download.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
constexpr std::string_view kForbiddenInPrefix = ";=+<>|\"[]\\/':*?";
constexpr int kRowNoOutputTypes = 37;
constexpr int kRowInvalidFileName = 50;
constexpr int kRowNothingSelected = 51;
}  // namespace

bool ValidateFilePrefix(std::string_view prefix) {
  return prefix.find_first_of(kForbiddenInPrefix) != std::string_view::npos;
}

int ReadCommand(DeviceSession& session, Ui& ui, DownloadOptions options, SequenceCounter& counter,
                DownloadReport* report) {
  if (ui.IsBusy()) return -1;
  const int language = ui.Language();
  auto refuse = [&](int row) {
    ui.ShowMessage(UiText(row, language), "", MessageButtons::kOk);
    return -1;
  };
  if (!options.outputs.Any()) return refuse(kRowNoOutputTypes);
  if (options.prefix && ValidateFilePrefix(*options.prefix)) return refuse(kRowInvalidFileName);
  // The route box is disabled in the Waypoint+ format: routes are never read there.
  if (options.format == TextFormat::kWaypointPlus) options.routes = false;
  if (!options.waypoints && !options.routes && !options.track) return refuse(kRowNothingSelected);

  ui.LogMessage(UiTextIn(text::kCommandExecution, language));
  DownloadReport result = DownloadNavigationData(session, ui, options, counter);
  ui.ReportProgress(0);
  ui.LogMessage(" ");
  if (report) *report = std::move(result);
  return report ? report->result : result.result;
}

}  // namespace roamsync
