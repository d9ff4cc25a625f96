#pragma once
// The Ui of the terminal: log lines on standard output (or standard error when the output is
// data, such as JSON), a progress bar on standard error only when that is a terminal, message
// boxes as prompts unless --yes or --no answered them in advance.
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/interrupt.h"
#include "tools/process.h"
#include "ui/ui.h"

namespace roamsync {

struct TerminalUiOptions {
  int language = 0;
  std::optional<bool> preset_answer;  // --yes (true) or --no (false)
  bool log_to_stderr = false;
  InterruptWatch* interrupt = nullptr;  // Ctrl-C as a cancel request; none: Ctrl-C ends the program
};

class TerminalUi final : public Ui {
 public:
  explicit TerminalUi(TerminalUiOptions options);

  int Language() const override { return options_.language; }
  void LogMessage(std::string_view line) override;
  void BeginProgress(std::uint32_t maximum) override;
  void ReportProgress(std::int64_t value) override;
  void TickProgress() override;
  void PumpMessages() override {}
  // While a command waits: notices Ctrl-C. (The bar is redrawn as progress is reported, which
  // a long reply now does while its bytes come.)
  void Idle() override { CancelRequested(); }
  bool CancelRequested() const override { return options_.interrupt != nullptr && options_.interrupt->Requested(); }
  void SetBusy(bool busy) override { busy_ = busy; }
  bool IsBusy() const override { return busy_; }
  void Beep(unsigned type) override;
  MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageButtons buttons) override;
  // A terminal has no dialogs: the file the command line named answers them.
  std::optional<std::string> OpenFileDialog(const FileDialogRequest&) override { return dialog_answer_; }
  std::optional<std::string> SaveFileDialog(const FileDialogRequest&) override { return dialog_answer_; }
  void AnswerDialogsWith(std::string path) { dialog_answer_ = std::move(path); }
  // The three labels of the window, said in words: they hold different sums.
  void ShowChecksum(ChecksumLabel label, std::string_view text) override {
    LogMessage(std::string(label == ChecksumLabel::kRead    ? "Read sum (bytes read, unsigned): "
                           : label == ChecksumLabel::kCheck ? "Checksum (the receiver's): "
                                                            : "Write sum (bytes written, signed): ") +
               std::string(text));
  }
  std::optional<std::string> FolderDialog(const std::string&) override { return std::nullopt; }
  void ShowDeviceInfo(const DeviceInfoDisplay& display) override { last_device_info_ = display; }
  void ShowLogGauge(const Gauge&) override {}
  void SetConnectCaption(TextId) override {}
  // Prints the path, or with OpenViewers(true) opens it in the desktop's viewer.
  void RunViewer(const std::string& path) override;
  void OpenViewers(bool open) { open_viewers_ = open; }
  void ResetSelector(Selector, std::string_view) override {}
  void AddSelectorItem(Selector, std::string_view, bool) override {}

  const std::optional<DeviceInfoDisplay>& last_device_info() const { return last_device_info_; }
  // Ends a progress bar line, if one is showing, so the next output starts on a fresh line.
  void FinishProgress();

 private:
  void DrawProgress();

  TerminalUiOptions options_;
  bool progress_on_terminal_;
  bool bar_showing_ = false;
  std::uint32_t maximum_ = 0;
  std::int64_t value_ = 0;
  int drawn_ = -1;  // the bar's filled width and percentage as last drawn, to skip redrawing it
  bool busy_ = false;
  std::optional<DeviceInfoDisplay> last_device_info_;
  std::optional<std::string> dialog_answer_;
  bool open_viewers_ = false;
  std::vector<std::unique_ptr<ChildProcess>> viewers_;  // waited for when the program ends
};

// Terminal text: the string table's CR LF line breaks become plain line breaks.
std::string ForTerminal(std::string_view text);

}  // namespace roamsync
