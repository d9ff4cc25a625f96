#include "navdata/download.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
constexpr std::string_view kForbiddenInPrefix = ";=+<>|\"[]\\/':*?";
}  // namespace

bool ValidateFilePrefix(std::string_view prefix) {
  return prefix.find_first_of(kForbiddenInPrefix) != std::string_view::npos;
}

DownloadReport ReadCommand(DeviceSession& session, Ui& ui, DownloadOptions options, SequenceCounter& counter) {
  DownloadReport refused{DownloadResult::kRefused, {}, {}};
  if (ui.IsBusy()) return refused;
  const int language = ui.Language();
  auto refuse = [&](TextId message) {
    ui.ShowMessage(UiText(message, language), "", MessageButtons::kOk);
    return refused;
  };
  if (!options.outputs.Any()) return refuse(TextId::kNoOutputTypes);
  if (options.prefix && ValidateFilePrefix(*options.prefix)) return refuse(TextId::kInvalidFileName);
  // The route box is disabled in a format without routes: they are never read there.
  if (!FormatOf(options.format).offers_routes) options.routes = false;
  if (!options.waypoints && !options.routes && !options.track) return refuse(TextId::kNoDataSelected);

  ui.LogMessage(UiTextIn(TextId::kCommandExecution, language));
  DownloadReport report = DownloadNavigationData(session, ui, options, counter);
  if (!report.failures.empty()) {
    // The last lines say what is missing, so nobody takes the files for the whole of it.
    ui.LogMessage(ui.Text(TextId::kRead) + ":" + ui.Text(TextId::kFailed));
    for (const auto& failure : report.failures) ui.LogMessage("  " + failure);
  }
  ui.ReportProgress(0);
  ui.LogMessage(" ");
  return report;
}

}  // namespace roamsync
