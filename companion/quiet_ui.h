#pragma once
// The Ui of a tool that another program runs and reads: it shows nothing and asks nothing.
// The connect and the converter launch still log what they do; those lines are kept so a
// failure can say what went wrong in the words of the layer that saw it.
#include <string>
#include <vector>

#include "ui/ui.h"

namespace roamsync::rsx {

class QuietUi final : public Ui {
 public:
  int Language() const override { return 0; }
  void LogMessage(std::string_view line) override { lines_.emplace_back(line); }
  void BeginProgress(std::uint32_t) override {}
  void ReportProgress(std::int64_t) override {}
  void TickProgress() override {}
  void PumpMessages() override {}
  void SetBusy(bool busy) override { busy_ = busy; }
  bool IsBusy() const override { return busy_; }
  void Beep(unsigned) override {}
  // Nobody is there to answer: a question is taken as answered yes.
  MessageAnswer ShowMessage(std::string_view text, std::string_view, MessageButtons buttons) override {
    lines_.emplace_back(text);
    return buttons == MessageButtons::kYesNo ? MessageAnswer::kYes : MessageAnswer::kOk;
  }
  std::optional<std::string> OpenFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> FolderDialog(const std::string&) override { return std::nullopt; }
  void ShowDeviceInfo(const DeviceInfoDisplay&) override {}
  void ShowLogGauge(const Gauge&) override {}
  void SetConnectCaption(TextId) override {}
  void ResetSelector(Selector, std::string_view) override {}
  void AddSelectorItem(Selector, std::string_view, bool) override {}
  void RunViewer(const std::string&) override {}

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  bool busy_ = false;
};

}  // namespace roamsync::rsx
