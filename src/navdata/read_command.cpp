#include <algorithm>

#include "navdata/download.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
constexpr std::string_view kForbiddenInPrefix = ";=+<>|\"[]\\/':*?";
}  // namespace

bool ValidateFilePrefix(std::string_view prefix) {
  // Control characters too: a line break in a file name makes every list of files a lie.
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  return prefix.find_first_of(kForbiddenInPrefix) != std::string_view::npos ||
         std::any_of(prefix.begin(), prefix.end(), control);
}

std::optional<TextId> RefusalOf(const DownloadOptions& options) {
  if (!options.outputs.Any()) return TextId::kNoOutputTypes;
  if (options.prefix && ValidateFilePrefix(*options.prefix)) return TextId::kInvalidFileName;
  const bool routes = options.routes && FormatOf(options.format).offers_routes;
  if (!options.waypoints && !routes && !options.track) return TextId::kNoDataSelected;
  return std::nullopt;
}

DownloadReport ReadCommand(DeviceSession& session, Ui& ui, DownloadOptions options, SequenceCounter& counter) {
  DownloadReport refused{DownloadResult::kRefused, {}, {}};
  if (ui.IsBusy()) return refused;
  const int language = ui.Language();
  if (const auto refusal = RefusalOf(options)) {
    ui.ShowMessage(UiText(*refusal, language), "", MessageButtons::kOk);
    return refused;
  }
  // The route box is disabled in a format without routes: they are never read there.
  if (!FormatOf(options.format).offers_routes) options.routes = false;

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
