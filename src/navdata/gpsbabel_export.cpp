#include "navdata/gpsbabel_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "link/clock.h"
#include "tools/process.h"
#include "ui/output_file.h"

namespace roamsync {

namespace {
const char* DataFlag(DataKind kind) {
  switch (kind) {
    case DataKind::kWaypoints: return "-w";
    case DataKind::kRoutes: return "-r";
    case DataKind::kTrack: return "-t";
  }
  return "-w";
}

// The KML look: lines, no point markers, thinner and redder for the track.
const char* KmlOptions(DataKind kind) {
  return kind == DataKind::kTrack ? "kml,lines=1,points=0,line_width=4,line_color=A00000AA,floating=0"
                                  : "kml,lines=1,points=0,line_width=6,line_color=A000AAAA,floating=0";
}

struct StepLines {
  std::string before;
  std::string after;
};

// The log lines around one launch, in the current language.
StepLines LinesFor(const Ui& ui, DataKind kind, bool gpx, const std::string& output) {
  const std::string create = ui.Text(TextId::kCreate);
  const std::string after = " \"" + output + "\" " + create;
  switch (kind) {
    case DataKind::kWaypoints:
      return {create + (gpx ? " wpt GPX... " : " wpt KML... "), after};
    case DataKind::kRoutes:
      return {create + (gpx ? " route GPX... " : " route KML... "), gpx ? after + " " : after};
    case DataKind::kTrack:
      return {ui.Text(TextId::kTrack) + (gpx ? " GPX ..." : " KML ..."), gpx ? after : after + " "};
  }
  return {};
}

// gpsbabel says nothing when it cannot write all of a copy (a full disk): it exits 0 over a
// file cut short. A GPX or KML copy is whole only when it ends with its closing element.
bool EndsWholly(const std::string& path, std::string_view closing) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (!in || size <= 0) return false;
  const std::streamoff tail = std::min<std::streamoff>(size, 256);
  std::string end(static_cast<std::size_t>(tail), '\0');
  in.seekg(size - tail);
  in.read(end.data(), tail);
  while (!end.empty() && std::isspace(static_cast<unsigned char>(end.back()))) end.pop_back();
  return end.size() >= closing.size() && end.compare(end.size() - closing.size(), closing.size(), closing) == 0;
}

struct Conversion {
  std::string output;     // the copy's own name
  std::string temporary;  // where gpsbabel writes it
  std::string_view closing;
  std::unique_ptr<ChildProcess> child;
};
}  // namespace

std::vector<std::string> GpxArguments(const std::string& program, DataKind kind, const std::string& input,
                                      const std::string& output) {
  return {program, DataFlag(kind), "-i", "ozi", "-f", input, "-o", "gpx", "-F", output};
}

std::vector<std::string> KmlArguments(const std::string& program, DataKind kind, const std::string& input,
                                      const std::string& output) {
  return {program, DataFlag(kind), "-i", "ozi", "-f", input, "-o", KmlOptions(kind), "-F", output};
}

ExportResult ExportWithGpsbabel(Ui& ui, DataKind kind, const std::string& input, const std::string& output_base,
                                ExportChoices choices, const ConverterSettings& settings) {
  ExportResult result;
  std::vector<Conversion> running;
  for (const bool gpx : {true, false}) {
    if (gpx ? !choices.gpx : !choices.kml) continue;
    Conversion c;
    c.output = output_base + (gpx ? ".gpx" : ".kml");
    c.temporary = TemporaryNameFor(c.output);
    c.closing = gpx ? "</gpx>" : "</kml>";
    const StepLines lines = LinesFor(ui, kind, gpx, c.output);
    ui.LogMessage(lines.before);
    ProcessRequest request;
    request.argv = gpx ? GpxArguments(settings.program, kind, input, c.temporary)
                       : KmlArguments(settings.program, kind, input, c.temporary);
    c.child = StartProcess(request);
    ui.LogMessage(lines.after);
    running.push_back(std::move(c));
  }
  // Both run at once under one time limit; the input stays until both are done with it.
  const std::uint64_t deadline = SystemClock().NowMs() + settings.time_limit_ms;
  for (auto& c : running) {
    const ProcessResult done = c.child->Wait(deadline, [&ui] { ui.PumpMessages(); });
    result.timed_out = result.timed_out || done.outcome == ProcessOutcome::kTimedOut;
    std::error_code ec;
    const bool written = std::filesystem::exists(c.temporary, ec);
    if (done.Succeeded() && written && EndsWholly(c.temporary, c.closing)) {
      if (const FileResult committed = CommitFile(c.temporary, c.output); committed) {
        result.outputs.push_back(c.output);
        continue;
      } else {
        result.failures.push_back("\"" + c.output + "\" not made: " + committed.reason);
      }
    } else {
      DiscardFile(c.temporary);
      const std::string why = !done.Succeeded() ? done.Describe(settings.time_limit_ms)
                              : written         ? "ended with exit status 0 over a copy cut short"
                                                : "wrote nothing";
      result.failures.push_back("\"" + c.output + "\" not made: " + settings.program + " " + why);
    }
    ui.LogMessage(result.failures.back());
  }
  return result;
}

}  // namespace roamsync
