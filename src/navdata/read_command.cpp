#include <cstdint>

#include "navdata/download.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
constexpr std::string_view kForbiddenInPrefix = ";=+<>|\"[]\\/':*?";
}  // namespace

// Whether text is UTF-8 without control characters (C0, DEL, C1): a line break in a file name
// makes every list of files a lie, and a name that is not UTF-8 cannot be handed on.
bool IsPrintableUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

bool ValidateFilePrefix(std::string_view prefix) {
  return prefix.find_first_of(kForbiddenInPrefix) != std::string_view::npos || !IsPrintableUtf8(prefix);
}

std::optional<TextId> RefusalOf(const DownloadOptions& options) {
  if (!options.outputs.Any()) return TextId::kNoOutputTypes;
  if (options.prefix && (ValidateFilePrefix(*options.prefix) || options.prefix->size() > kLongestPrefix)) {
    return TextId::kInvalidFileName;
  }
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
