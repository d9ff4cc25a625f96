#include "navdata/gpsbabel_export.h"

#include <filesystem>
#include <optional>

#include "navdata/converter_process.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
constexpr int kRowCreate = 59;
constexpr int kRowTrack = 31;

const char* DataFlag(ExportKind kind) {
  switch (kind) {
    case ExportKind::kWaypoints: return "-w";
    case ExportKind::kRoutes: return "-r";
    case ExportKind::kTrack: return "-t";
  }
  return "-w";
}

// The KML look: lines, no point markers, thinner and redder for the track.
const char* KmlOptions(ExportKind kind) {
  return kind == ExportKind::kTrack ? "kml,lines=1,points=0,line_width=4,line_color=A00000AA,floating=0"
                                    : "kml,lines=1,points=0,line_width=6,line_color=A000AAAA,floating=0";
}

struct StepLines {
  std::string before;
  std::string after;
};

// The log lines around one launch, in the current language.
StepLines LinesFor(ExportKind kind, bool gpx, const std::string& output_base, int language) {
  const std::string create(UiTextIn(kRowCreate, language));
  const std::string extension = gpx ? ".gpx" : ".kml";
  const std::string after = " \"" + output_base + extension + "\" " + create;
  switch (kind) {
    case ExportKind::kWaypoints:
      return {create + (gpx ? " wpt GPX... " : " wpt KML... "), after};
    case ExportKind::kRoutes:
      return {create + (gpx ? " route GPX... " : " route KML... "), gpx ? after + " " : after};
    case ExportKind::kTrack:
      return {std::string(UiTextIn(kRowTrack, language)) + (gpx ? " GPX ..." : " KML ..."), gpx ? after : after + " "};
  }
  return {};
}
}  // namespace

std::vector<std::string> GpxArguments(ExportKind kind, const std::string& input, const std::string& output_base) {
  return {kConverterProgram, DataFlag(kind), "-i", "ozi", "-f", input, "-o", "gpx", "-F", output_base + ".gpx"};
}

std::vector<std::string> KmlArguments(ExportKind kind, const std::string& input, const std::string& output_base) {
  return {kConverterProgram, DataFlag(kind), "-i", "ozi", "-f", input, "-o", KmlOptions(kind), "-F", output_base + ".kml"};
}

std::vector<std::string> ExportWithGpsbabel(Ui& ui, ExportKind kind, const std::string& input,
                                            const std::string& output_base, ExportChoices choices,
                                            ConverterNotice& notice) {
  std::vector<std::string> outputs;
  if (!choices.gpx && !choices.kml) return outputs;
  if (!ProgramOnPath(kConverterProgram)) {
    if (!notice.missing_reported) {
      ui.LogMessage("gpsbabel is not installed: no GPX or KML files are made (install the gpsbabel package)");
      notice.missing_reported = true;
    }
    return outputs;
  }
  std::vector<std::pair<ChildProcess, std::string>> running;
  for (const bool gpx : {true, false}) {
    if (gpx ? !choices.gpx : !choices.kml) continue;
    const StepLines lines = LinesFor(kind, gpx, output_base, ui.Language());
    ui.LogMessage(lines.before);
    const auto args = gpx ? GpxArguments(kind, input, output_base) : KmlArguments(kind, input, output_base);
    if (auto child = StartProcess(args)) running.emplace_back(*child, args.back());
    ui.LogMessage(lines.after);
  }
  // Both may run at once; the input stays until both are done with it.
  for (const auto& [child, output] : running) {
    WaitProcess(child, kConverterTimeLimitMs);
    std::error_code ec;
    if (std::filesystem::exists(output, ec)) outputs.push_back(output);
  }
  return outputs;
}

}  // namespace roamsync
