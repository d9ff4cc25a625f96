#include "navdata/gpsbabel_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "link/clock.h"
#include "tools/process.h"
#include "ui/output_file.h"

namespace roamsync {

namespace {
// The conversions, kind by kind. Routes are converted from the .RTE itself. The waypoint and
// track copies are made from an exact input written beside it (unicsv.h), not from the .WPT
// and .PLT: gpsbabel 1.8.0's OziExplorer reader garbles the day fraction of the PLT's date
// column (a point of 23:50:00 became 23:50:00.993, errors up to a second on every point), and
// the .WPT has no column for a waypoint's date and time. The output names, the KML options and
// which data files stay are the same either way.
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

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// gpsbabel says nothing when it cannot write all of a copy (a full disk): it exits 0 over a
// file cut short. A copy is whole when it ends with its closing element and holds every point.
// What is wrong with it, or nothing.
std::optional<std::string> FaultOfCopy(const std::string& path, DataKind kind, bool gpx,
                                       std::optional<std::size_t> points) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return "wrote nothing";
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const std::string_view closing = gpx ? "</gpx>" : "</kml>";
  if (text.size() < closing.size() || text.compare(text.size() - closing.size(), closing.size(), closing) != 0) {
    return "ended with exit status 0 over a copy cut short";
  }
  const auto held = PointsInCopy(text, kind, gpx);
  if (points && held && *held != *points) {
    return "wrote " + std::to_string(*held) + " of " + std::to_string(*points) + " points";
  }
  return std::nullopt;
}

struct Conversion {
  std::string output;     // the copy's own name
  std::string temporary;  // where gpsbabel writes it
  bool gpx = true;
  std::unique_ptr<ChildProcess> child;
};
}  // namespace

std::vector<std::string> GpxArguments(const std::string& program, DataKind kind, const ConverterInput& input,
                                      const std::string& output) {
  return {program, DataFlag(kind), "-i", input.format, "-f", input.path, "-o", "gpx", "-F", output};
}

std::vector<std::string> KmlArguments(const std::string& program, DataKind kind, const ConverterInput& input,
                                      const std::string& output) {
  return {program, DataFlag(kind), "-i", input.format, "-f", input.path, "-o", KmlOptions(kind), "-F", output};
}

std::optional<std::size_t> PointsInCopy(std::string_view text, DataKind kind, bool gpx) {
  if (gpx) {
    switch (kind) {
      case DataKind::kWaypoints: return Occurrences(text, "<wpt ");
      case DataKind::kRoutes: return Occurrences(text, "<rtept ");
      case DataKind::kTrack: return Occurrences(text, "<trkpt ");
    }
  }
  // KML: every "lon,lat[,alt]" tuple of every coordinates element.
  std::size_t tuples = 0;
  for (auto open = text.find("<coordinates>"); open != std::string_view::npos; open = text.find("<coordinates>", open + 1)) {
    const auto close = text.find("</coordinates>", open);
    if (close == std::string_view::npos) break;
    const std::string_view body = text.substr(open + 13, close - open - 13);
    bool in_tuple = false;
    for (const char c : body) {
      const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
      if (!blank && !in_tuple) ++tuples;
      in_tuple = !blank;
    }
  }
  return tuples;
}

ExportResult ExportWithGpsbabel(Ui& ui, DataKind kind, const ConverterInput& input, const std::string& output_base,
                                ExportChoices choices, const ConverterSettings& settings,
                                std::optional<std::size_t> points) {
  ExportResult result;
  std::vector<Conversion> running;
  for (const bool gpx : {true, false}) {
    if (gpx ? !choices.gpx : !choices.kml) continue;
    Conversion c;
    c.output = output_base + (gpx ? ".gpx" : ".kml");
    c.temporary = TemporaryNameFor(c.output);
    c.gpx = gpx;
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
    // A cancelled command stops its converters too, rather than waiting out a slow one.
    const ProcessResult done = c.child->Wait(deadline, [&ui] { ui.Idle(); }, [&ui] { return ui.CancelRequested(); });
    result.timed_out = result.timed_out || done.outcome == ProcessOutcome::kTimedOut;
    // Reading a copy of a whole track back and syncing it to the disk take a while: aside.
    const std::optional<std::string> fault =
        done.Succeeded() ? RunWhileIdle(ui, [&] { return FaultOfCopy(c.temporary, kind, c.gpx, points); })
                         : std::optional<std::string>(done.Describe(settings.time_limit_ms));
    if (!fault) {
      if (const FileResult committed = RunWhileIdle(ui, [&] { return CommitFile(c.temporary, c.output); }); committed) {
        result.outputs.push_back(c.output);
        continue;
      } else {
        result.failures.push_back("\"" + c.output + "\" not made: " + committed.reason);
      }
    } else {
      DiscardFile(c.temporary);
      result.failures.push_back("\"" + c.output + "\" not made: " + settings.program + " " + *fault);
    }
    ui.LogMessage(result.failures.back());
  }
  return result;
}

}  // namespace roamsync
