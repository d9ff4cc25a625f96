#pragma once
// The Ui of the window: log lines in Memo2, progress in ProgressBar1/CGauge1, the wait cursor
// as the busy sign, message boxes and file dialogs. Pumping runs pending events, so clicks
// reach other handlers during a command; they test IsBusy first.
#include <QString>
#include <functional>

#include "app/window_controls.h"
#include "ui/ui.h"

namespace roamsync {

class QtUi final : public Ui {
 public:
  explicit QtUi(WindowControls& controls) : c_(controls) {}

  // Tests answer message boxes and dialogs here instead of a person.
  std::function<MessageAnswer(const QString& text, const QString& caption, MessageButtons)> message_hook;
  std::function<std::optional<std::string>()> dialog_hook;
  // Tests and the screenshot program see here what would open in the desktop's viewer.
  std::function<void(const std::string& path)> viewer_hook;

  void SetLanguage(int language) { language_ = language & 1; }
  // From the first device change on, a connect also refreshes the log gauge.
  void FollowLogGauge() { log_gauge_live_ = true; }
  int Language() const override { return language_; }
  void LogMessage(std::string_view line) override;
  void BeginProgress(std::uint32_t maximum) override;
  void ReportProgress(std::int64_t value) override;
  void TickProgress() override;
  void PumpMessages() override;
  void SetBusy(bool busy) override;
  bool IsBusy() const override { return busy_; }
  // Esc or the Cancel button while a command runs: it stops at its next step. Ignored when idle.
  void RequestCancel();
  bool CancelRequested() const override { return cancel_requested_; }
  void Beep(unsigned type) override;
  MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageButtons buttons) override;
  std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> FolderDialog(const std::string& initial_folder) override;
  void ShowDeviceInfo(const DeviceInfoDisplay& display) override;
  void ShowChecksum(ChecksumLabel label, std::string_view text) override;
  void ShowLogGauge(const Gauge& gauge) override;
  void SetConnectCaption(TextId caption) override;
  void ResetSelector(Selector which, std::string_view text) override;
  void AddSelectorItem(Selector which, std::string_view item, bool make_current) override;
  void RunViewer(const std::string& path) override;
  void ShowUserName(std::string_view name) override;

 private:
  WindowControls& c_;
  int language_ = 0;
  bool busy_ = false;
  bool cancel_requested_ = false;  // for the running command; cleared when the next one starts
  int ticks_ = 0;  // tenths of a second of waiting for a companion tool
  bool log_gauge_live_ = false;
};

// Shows a gauge's percentage in its colour.
void ApplyGauge(QProgressBar* bar, const Gauge& gauge);

}  // namespace roamsync
