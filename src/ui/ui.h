#pragma once
// What commands need from a person and a screen. Three implementations: the Qt window, the
// terminal, and a scripted fake for tests. Every call comes from the command thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/waiting.h"
#include "ui/ui_text.h"

namespace roamsync {

enum class MessageButtons : std::uint8_t { kOk, kOkCancel, kYesNo };
enum class MessageAnswer : std::uint8_t { kOk, kCancel, kYes, kNo };

// The message beep of a failed connection.
inline constexpr unsigned kBeepQuestion = 0x20;

enum class GaugeColour : std::uint8_t { kGreen, kRed };

struct Gauge {
  int percent = 0;
  GaugeColour colour = GaugeColour::kGreen;
};

// Everything the "Device Info" group shows, already formatted.
struct DeviceInfoDisplay {
  std::string serial;     // "%08ld"
  std::string waypoints;  // counts in decimal
  std::string routes;
  std::string track;
  std::string user_name;
  std::string model;      // "Sprite PX48" or "Roam PX16 "
  std::optional<std::string> log_records;  // only when the record's format version is 20 or more
  std::array<Gauge, 4> gauges;             // waypoints, routes, track, log
};

inline constexpr std::size_t kGaugeWaypoints = 0;
inline constexpr std::size_t kGaugeRoutes = 1;
inline constexpr std::size_t kGaugeTrack = 2;
inline constexpr std::size_t kGaugeLog = 3;

// The two lists of the service panel that a download fills.
enum class Selector : std::uint8_t {
  kRoutes,     // "Select a route"
  kWaypoints,  // "Select a waypoint"
};

struct FileDialogRequest {
  std::string title;
  std::string initial_folder;
  std::string default_extension;
  std::string filter;
  std::string file_name;
};

// A Ui is also what its commands' waits call (Waiting): Idle pumps the messages, and
// CancelRequested says whether the person asked the running command to stop.
// The three labels of the memory service, each showing the byte-sum accumulator of its command.
enum class ChecksumLabel : std::uint8_t { kRead, kCheck, kWrite };

class Ui : public Waiting {
 public:
  ~Ui() override = default;

  virtual int Language() const = 0;
  // A row of the string table in the current language, for log lines.
  std::string Text(TextId id) const { return std::string(UiTextIn(id, Language())); }

  // One line of the message log.
  virtual void LogMessage(std::string_view line) = 0;
  virtual void BeginProgress(std::uint32_t maximum) = 0;
  // A value of 0 or more sets the progress; a negative one advances the bar by its magnitude.
  virtual void ReportProgress(std::int64_t value) = 0;
  virtual void TickProgress() = 0;
  // Lets the screen catch up with pending events; may run other handlers (which test IsBusy).
  virtual void PumpMessages() = 0;
  void Idle() override { PumpMessages(); }

  virtual void SetBusy(bool busy) = 0;
  virtual bool IsBusy() const = 0;
  virtual void Beep(unsigned type) = 0;

  virtual MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageButtons buttons) = 0;
  virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> FolderDialog(const std::string& initial_folder) = 0;

  virtual void ShowDeviceInfo(const DeviceInfoDisplay& display) = 0;
  // An accumulator under its label: upper-case hexadecimal, at least four digits.
  virtual void ShowChecksum(ChecksumLabel, std::string_view) {}
  // The log gauge alone, after a connect that learnt the log capacity. The window shows it only
  // while its gauge follows device changes.
  virtual void ShowLogGauge(const Gauge& gauge) = 0;
  // The caption of the connect button.
  virtual void SetConnectCaption(TextId caption) = 0;
  // Empties a list, disables it and shows text; AddSelectorItem appends an entry, and with
  // make_current shows it and enables the list.
  virtual void ResetSelector(Selector which, std::string_view text) = 0;
  virtual void AddSelectorItem(Selector which, std::string_view item, bool make_current) = 0;
  // Opens a file in the desktop's viewer without waiting for it.
  virtual void RunViewer(const std::string& path) = 0;
  // The user name just read from or written to the receiver (both name fields of the window).
  virtual void ShowUserName(std::string_view) {}
};

}  // namespace roamsync
