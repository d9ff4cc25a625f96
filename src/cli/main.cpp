// roamsync: the operations of the window from a terminal.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "cli/device_pages_cli.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/logger_cli.h"
#include "cli/info_command.h"
#include "cli/file_preview.h"
#include "cli/memory_cli.h"
#include "cli/port_choice.h"
#include "cli/read_cli.h"
#include "cli/terminal_ui.h"
#include "cli/write_cli.h"
#include "device/connect.h"
#include "device/device_session.h"
#include "device/local_time.h"
#include "link/port_map.h"
#include "ui/ui_text.h"

namespace {

// Prints one line per enumerated port, display name then device path, without opening any port.
int ListPorts(const roamsync::PortMap& map) {
  for (const auto& port : roamsync::EnumerateSerialPorts(map)) {
    std::cout << roamsync::PortDisplayName(port.number) << "  " << port.device_path << '\n';
  }
  return roamsync::exit_code::kOk;
}

// Every command-line problem found after parsing ends here: the message goes to standard error and
// the usage exit status is returned.
int Usage(const std::string& problem) {
  std::cerr << "roamsync: " << problem << '\n';
  return roamsync::exit_code::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace roamsync;
  CLI::App app{"roamsync: synchronise a handheld GPS receiver from the terminal"};
  // Exactly one top-level subcommand is demanded; the memory, logger, settings and speeds groups
  // each demand one of their own in turn.
  app.require_subcommand(1);
  std::string port = "auto";
  std::string language = "en";
  bool yes = false;
  bool no = false;
  app.add_option("--port", port, "COM<n> (n = 1..255), a device path, or auto (the first port whose receiver answers)");
  // CLI11 rejects any --lang other than en and zh-TW during parsing, so later code only compares
  // against zh-TW.
  app.add_option("--lang", language, "language of messages")->check(CLI::IsMember({"en", "zh-TW"}));
  auto* yes_flag = app.add_flag("--yes", yes, "answer yes/OK to every question");
  // excludes makes --yes together with --no a parse error, so at most one preset answer reaches
  // the UI.
  app.add_flag("--no", no, "answer no/Cancel to every question")->excludes(yes_flag);

  auto* ports = app.add_subcommand("ports", "list the serial ports with their device paths");
  auto* info = app.add_subcommand("info", "connect and show the receiver's identity and fill levels");
  InfoOptions info_options;
  info->add_flag("--json", info_options.json, "print one JSON object");

  auto* read = app.add_subcommand("read", "download waypoints, routes and the track into a dated folder");
  ReadCliOptions read_options;
  read->add_option("--out", read_options.out, "output folder; the files go into a folder of today's date in it")
      ->required();
  read->add_flag("--waypoints", read_options.waypoints, "read the waypoints");
  read->add_flag("--routes", read_options.routes, "read the routes (not with --format wpplus)");
  read->add_flag("--track", read_options.track, "read the track (no data flag: all three)");
  read->add_option("--format", read_options.format, "file format: " + FormatNames());
  read->add_option("--prefix", read_options.prefix, "text in front of the file names")
      ->each([&read_options](const std::string&) { read_options.prefix_given = true; });
  read->add_flag("--no-sequence", read_options.no_sequence, "leave the sequence number out of the file names");
  // The range matches std::uint16_t, which keeps the later cast to that type lossless.
  read->add_option("--sequence", read_options.sequence, "sequence number of this run (default 1)")
      ->check(CLI::Range(0, 65535));
  read->add_option("--outputs", read_options.outputs, "comma list of nmea,gpx,kml,plt,wpt (default all)");
  auto* preview = app.add_subcommand("inspect", "show what an upload would send from a file, record by record");
  FilePreviewOptions preview_options;
  std::string preview_as;
  preview->add_option("FILE", preview_options.file, "a waypoint, route or track file")->required();
  preview->add_option("--as", preview_as, "read it as waypoints, routes or track (default: by its header)")
      ->check(CLI::IsMember({"waypoints", "routes", "track"}));
  preview->add_flag("--json", preview_options.json, "print one JSON object, with each record's bytes");

  auto* convert_bix = app.add_subcommand("convert-bix", "write the scrambled waypoint image of a .wpt or .csv file");
  std::string bix_in;
  std::string bix_out;
  convert_bix->add_option("IN", bix_in, "an OziExplorer waypoint file or a comma-separated list")->required();
  convert_bix->add_option("OUT", bix_out, "the image (an existing one becomes .BAK)")->required();

  MemoryCliOptions memory_options;
  auto* memory = app.add_subcommand("memory", "the receiver's flash by address (service)");
  memory->require_subcommand(1);
  auto* memory_read = memory->add_subcommand("read", "read a range into a file (an existing one becomes .BAK)");
  auto* memory_check = memory->add_subcommand("check", "the receiver's byte sum over a range");
  auto* memory_program = memory->add_subcommand("program", "erase and write a file at an address, then verify it");
  auto* memory_bix = memory->add_subcommand("upload-bix", "write a scrambled waypoint image at 0x41000000, then verify it");
  auto* memory_boot = memory->add_subcommand("boot", "the internal boot");
  // Read, check and program share one MemoryCliOptions, so all three bind --addr to the same
  // field; only one subcommand is parsed per run.
  for (auto* sub : {memory_read, memory_check, memory_program}) {
    sub->add_option("--addr", memory_options.address, "address, decimal or 0x-hexadecimal")->required();
  }
  for (auto* sub : {memory_read, memory_check}) {
    sub->add_option("--len", memory_options.length, "length in bytes, decimal or 0x-hexadecimal")->required();
  }
  memory_read->add_option("--out", memory_options.file, "the file to write")->required();
  memory_program->add_option("FILE", memory_options.file, "the image to write")->required();
  memory_bix->add_option("FILE", memory_options.file, "the scrambled waypoint image (roamsync convert-bix)")->required();
  // backup, restore and the memory subcommands all write their file name into memory_options.file.
  auto* backup = app.add_subcommand("backup", "the receiver's memory window into a file");
  backup->add_option("--out", memory_options.file, "the .dat file (an existing one becomes .BAK)")->required();
  auto* restore = app.add_subcommand("restore", "write a backup into the receiver's memory window and restart it");
  restore->add_option("FILE", memory_options.file, "a backup of exactly 262144 bytes")->required();

  auto* write = app.add_subcommand("write", "upload waypoints, routes and a track from files to the receiver");
  WriteCliOptions write_options;
  write->add_option("--waypoints", write_options.waypoints, "a waypoint file (.wpt, .wp, .csv, or raw records)");
  auto* write_routes =
      write->add_option("--routes", write_options.routes, "a route file (.rte or raw records)");
  // needs() makes --route-points without --routes a parse error.
  write->add_option("--route-points", write_options.route_points,
                    "add: each route point becomes a new waypoint; existing: the file's waypoint numbers (default: asked)")
      ->check(CLI::IsMember({"add", "existing"}))
      ->needs(write_routes);
  write->add_option("--track", write_options.track, "a track file (.plt, .tk, or raw records); the receiver's track must be empty");
  write->add_flag("--dry-run", write_options.dry_run, "read the files and the receiver's counts, say what would happen, send nothing");
  auto* erase = app.add_subcommand("delete", "delete all routes, all waypoints and/or the track on the receiver");
  DeleteCliOptions delete_options;
  erase->add_flag("--routes", delete_options.routes, "delete every route");
  erase->add_flag("--waypoints", delete_options.waypoints, "delete every waypoint (only when no route remains)");
  erase->add_flag("--track", delete_options.track, "erase the track");

  auto* logger = app.add_subcommand("logger", "the receiver's data log through the companion tool rsx");
  logger->require_subcommand(1);
  LoggerCliOptions logger_options;
  auto* logger_read = logger->add_subcommand("read", "download the log into <user>_<serial>_<date>_<time>.sbp");
  auto* logger_delete = logger->add_subcommand("delete", "delete the log on the receiver");
  auto* logger_convert = logger->add_subcommand("convert", "convert an .sbp file into the chosen outputs");
  logger_read->add_option("--out", logger_options.out, "the folder the .sbp goes into (default: the current one)");
  logger_convert->add_option("FILE", logger_options.file, "an .sbp file")->required();
  // Read and convert bind --outputs to the same field, which CheckLoggerOptions later parses.
  for (auto* sub : {logger_read, logger_convert}) {
    sub->add_option("--outputs", logger_options.outputs,
                    "comma list of nmea,gpx,kml,plt,wpt (default all; empty: none, for read)");
  }

  // settings, user and speeds all fill one PagesCliOptions; pages.action is set later from
  // whichever of them parsed.
  PagesCliOptions pages;
  auto* settings = app.add_subcommand("settings", "the receiver's settings block through rsx");
  settings->require_subcommand(1);
  auto* settings_read = settings->add_subcommand("read", "read the settings into <user>_<serial>_<date>_<time>.set");
  auto* settings_write = settings->add_subcommand("write", "write a .set file to the receiver");
  settings_read->add_option("--out", pages.out, "the folder the .set goes into (default: the current one)");
  settings_write->add_option("FILE", pages.file, "a .set file")->required();
  auto* user_cmd = app.add_subcommand("user", "print the receiver's user name, or set it (through rsx)");
  // Like --prefix, the callback marks that --set appeared, so printing or setting the name is
  // chosen by presence rather than by content.
  user_cmd->add_option("--set", pages.user_name, "the new name: at most 13 letters, digits and blanks")
      ->each([&pages](const std::string&) { pages.set_user = true; });
  auto* speeds = app.add_subcommand("speeds", "the receiver's maximum and maximum-average speed histories");
  speeds->require_subcommand(1);
  auto* speeds_read = speeds->add_subcommand("read", "download them into <user>_<serial>_<date>_<time>_trp.spd");
  auto* speeds_clear = speeds->add_subcommand("clear", "clear both histories (through rsx)");
  speeds_read->add_option("--out", pages.out, "the folder the file goes into (default: the current one)");
  speeds_read->add_flag("--open", pages.open, "open the file in the desktop's viewer (default: print its path)");

  auto* convert_cmd = app.add_subcommand("convert", "convert a _WPT.bin, _TRK.bin, .sbn, NMEA text (.txt, .nmea) or .sbp file");
  std::string convert_file;
  // Defaults to every output, as LoggerCliOptions does.
  std::string convert_outputs = "nmea,gpx,kml,plt,wpt";
  convert_cmd->add_option("FILE", convert_file, "the file; its name says what it is")->required();
  convert_cmd->add_option("--outputs", convert_outputs, "comma list of nmea,gpx,kml,plt,wpt (default all)");
  auto* about_cmd = app.add_subcommand("about", "the versions of roamsync, rsx and the receiver's firmware");
  std::string about_prefix = "GPSTrip_";
  about_cmd->add_option("--prefix", about_prefix, "the file-name prefix, as the window's prefix field holds it");

  // Global options may also follow the subcommand: roamsync read --out d --yes.
  for (auto* sub : {ports, info, read, preview, convert_bix, memory, memory_read, memory_check, memory_program,
                    memory_bix, memory_boot, backup, restore, write, erase, logger, logger_read, logger_delete,
                    logger_convert, settings, settings_read, settings_write, user_cmd, speeds, speeds_read,
                    speeds_clear, convert_cmd, about_cmd}) {
    // fallthrough passes options a subcommand does not know up to its parent, which is how global
    // options placed after a subcommand get parsed.
    sub->fallthrough();
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // CLI::Success carries the help request; app.exit prints it and returns its status.
    return app.exit(e);  // --help
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    // The status CLI11 would give is discarded in favour of the usage status.
    return exit_code::kUsage;  // a bad command line, whatever CLI11 calls it
  }

  // Everything the command line says is checked before any port is touched.
  const PortMap port_map = PortMapFromEnvironment([](const char* name) { return std::getenv(name); });
  // The port list runs first, before the --port value is even checked, and needs no UI.
  if (ports->parsed()) return ListPorts(port_map);
  for (auto* sub : {logger_read, logger_delete, logger_convert}) {
    // The subcommand names read, delete and convert become the action strings RunLoggerCommand
    // compares against.
    if (sub->parsed()) logger_options.action = sub->get_name();
  }
  // Logger options are checked for all three actions here, including convert, which then leaves by
  // the file-only branch just below.
  if (!logger_options.action.empty()) {
    if (const std::string problem = CheckLoggerOptions(logger_options); !problem.empty()) return Usage(problem);
  }
  // Files only: no port, no receiver.
  // The companion tool without the application's link: the port only names its output file
  // (iRESCOM<n>); About connects only to learn the firmware.
  if (convert_cmd->parsed() || about_cmd->parsed() || logger_convert->parsed()) {
    // This branch builds its UI and session without an InterruptWatch, so signals keep their
    // default effect, and port_text takes --port as typed.
    TerminalUiOptions file_ui;
    file_ui.language = language == "zh-TW" ? kLanguageChinese : kLanguageEnglish;
    TerminalUi ui(file_ui);
    FrameReceiver receiver(SystemClock(), ui);
    DeviceSession session(receiver, port_map);
    session.port_text = port;
    ToolContext tool = MakeToolContext();
    // about and logger convert are tested first; anything else reaching here is the plain convert
    // command.
    if (about_cmd->parsed()) return RunAbout(tool, session, ui, about_prefix);
    if (logger_convert->parsed()) return RunLoggerCommand(tool, session, ui, logger_options);
    return RunConvert(tool, session, ui, convert_file, convert_outputs);
  }
  // inspect and convert-bix use neither a port nor a session, only a UI and the local time.
  if (preview->parsed() || convert_bix->parsed()) {
    TerminalUiOptions file_ui;
    file_ui.language = language == "zh-TW" ? kLanguageChinese : kLanguageEnglish;
    // With --json, log messages go to standard error so that standard output holds only the JSON
    // object.
    file_ui.log_to_stderr = preview_options.json;
    TerminalUi ui(file_ui);
    if (convert_bix->parsed()) return RunConvertBix(ui, bix_in, bix_out, CurrentLocalTime());
    // The IsMember check leaves only three values, so anything that is not waypoints or routes is
    // track.
    if (!preview_as.empty()) {
      preview_options.as = preview_as == "waypoints" ? DataKind::kWaypoints
                           : preview_as == "routes"  ? DataKind::kRoutes
                                                     : DataKind::kTrack;
    }
    return RunFilePreview(ui, preview_options, CurrentLocalTime(), std::cout);
  }
  // The port is checked only now, so the file commands above ignore a malformed --port.
  const auto port_argument = NormalisePortArgument(port);
  if (!port_argument) return Usage("--port \"" + port + "\" is not COM1..COM255, a device path or auto");
  for (auto* sub : {memory_read, memory_check, memory_program, memory_bix, memory_boot}) {
    // The memory action strings are the subcommand names; backup and restore are set by hand
    // because they are top-level commands.
    if (sub->parsed()) memory_options.action = sub->get_name();
  }
  if (backup->parsed()) memory_options.action = "backup";
  if (restore->parsed()) memory_options.action = "restore";
  // Only the parsed command's check can produce a message, since the others leave their action
  // empty or their subcommand unparsed.
  if (!memory_options.action.empty()) {
    if (const std::string problem = CheckMemoryOptions(memory_options); !problem.empty()) return Usage(problem);
  }
  // The write and delete checks take the message language; the memory, pages and read checks take
  // none.
  const int message_language = language == "zh-TW" ? kLanguageChinese : kLanguageEnglish;
  if (write->parsed()) {
    if (const std::string problem = CheckWriteOptions(write_options, message_language); !problem.empty()) return Usage(problem);
  }
  if (erase->parsed()) {
    if (const std::string problem = CheckDeleteOptions(delete_options, message_language); !problem.empty()) return Usage(problem);
  }
  // With one subcommand parsed, only one of these assignments fires.
  if (settings_read->parsed()) pages.action = "settings-read";
  if (settings_write->parsed()) pages.action = "settings-write";
  if (user_cmd->parsed()) pages.action = "user";
  if (speeds_read->parsed()) pages.action = "speeds-read";
  if (speeds_clear->parsed()) pages.action = "speeds-clear";
  if (!pages.action.empty()) {
    if (const std::string problem = CheckPagesOptions(pages); !problem.empty()) return Usage(problem);
  }
  DownloadOptions download;
  if (read->parsed()) {
    std::string problem;
    // MakeDownloadOptions fills download here, and the same object is handed to RunRead later.
    if (!MakeDownloadOptions(read_options, &download, &problem)) return Usage(problem);
  }

  // From here on, Ctrl-C asks the command to stop at its next step (exit 130).
  InterruptWatch interrupt;
  // The watch made just above blocks SIGINT, SIGTERM and SIGHUP on POSIX, so from here a signal
  // waits until Requested() takes it; on Windows Requested() always returns false and Ctrl-C still
  // ends the program.
  TerminalUiOptions ui_options;
  ui_options.interrupt = &interrupt;
  ui_options.language = language == "zh-TW" ? kLanguageChinese : kLanguageEnglish;
  // Without --yes or --no the preset answer keeps its default; with one of them it is true for
  // --yes and false for --no.
  if (yes || no) ui_options.preset_answer = yes;
  // On this path only info's --json sends log lines to standard error.
  ui_options.log_to_stderr = info_options.json;  // keep standard output pure JSON
  TerminalUi ui(ui_options);

  // The receiver and session are built for every device command, and the auto search below reuses
  // this same receiver.
  FrameReceiver receiver(SystemClock(), ui);  // every wait notices Ctrl-C and draws progress
  DeviceSession session(receiver, port_map);
  session.port_text = *port_argument;
  // auto is replaced by the first port that answers; a Ctrl-C during the search ends the command
  // with the interrupt's status before anything else is reported.
  if (session.port_text == "auto") {
    const AutoPortSearch search = FindReceiverPort(receiver, port_map);
    if (ui.CancelRequested()) {
      ui.LogMessage(CancelledMessage(ui.Language()));
      return interrupt.ExitStatus();
    }
    if (!search.port) {
      // Nothing answered; a port that could not even be opened is the likelier reason.
      for (const auto& [name, why] : search.unopened) {
        ui.LogMessage(std::string(UiTextIn(TextId::kFailedToOpenPort, ui.Language())) + name + ": " +
                      std::string(DescribePortOpenError(why)));
      }
      // Any port that failed to open selects the port-not-opened status; only when every port
      // opened and none answered is it no device.
      if (!search.unopened.empty()) return exit_code::kPortNotOpened;
      ui.LogMessage(UiTextIn(TextId::kNoDevice, ui.Language()));
      return exit_code::kNoDevice;
    }
    // After this, port_text is COM<n> or a device path, never auto.
    session.port_text = *search.port;
  }

  // kUsage stays only if none of the branches below claims the parsed command.
  int status = exit_code::kUsage;
  if (info->parsed()) status = RunInfo(session, ui, info_options, std::cout);
  // The cast cannot lose bits because --sequence is range-checked to 0..65535.
  if (read->parsed()) status = RunRead(session, ui, download, static_cast<std::uint16_t>(read_options.sequence));
  if (!memory_options.action.empty()) status = RunMemoryCommand(session, ui, memory_options);
  if (write->parsed()) status = RunWrite(session, ui, write_options);
  if (erase->parsed()) status = RunDelete(session, ui, delete_options);
  if (!logger_options.action.empty()) {
    // Logger read and delete build their tool context here, after the port is settled.
    ToolContext tool = MakeToolContext();
    status = RunLoggerCommand(tool, session, ui, logger_options);
  }
  if (!pages.action.empty()) {
    ToolContext tool = MakeToolContext();
    // The UI learns whether to open viewers before the pages command runs.
    ui.OpenViewers(pages.open);
    status = RunPagesCommand(tool, session, ui, pages);
  }
  // A command stopped by a signal ends as that signal would have ended the program; so does one
  // that failed while a signal waited to be taken (in a pause), but not one that finished.
  const bool signalled = status == exit_code::kCancelled || (status != exit_code::kOk && interrupt.Requested());
  // Example: status kFailed while a signal is pending returns the interrupt's status, while kOk
  // with a pending signal returns kOk. On POSIX, Requested() takes the pending signal with
  // sigtimedwait, so the watch's destructor does not meet it again.
  return signalled ? interrupt.ExitStatus() : status;
}
