/*
 * Implements Ui for tests: each call's arguments land in public fields the test inspects
 * afterwards, and calls that return a value take it from public queues the test fills beforehand.
 * ShowMessage and the three dialogs consume those queues in call order.
 */
#pragma once
// A Ui for tests: answers queued in advance, every call recorded.
#include <deque>
#include <string>
#include <vector>

#include "ui/ui.h"

namespace roamsync::testing {

class ScriptedUi : public Ui {
 public:
  int language = 0;
  std::vector<std::string> log;
  std::vector<std::string> messages;  // text of every message box, in order
  std::vector<std::string> captions;  // and its caption
  // Indexed by the ChecksumLabel's numeric value, so that value must be 0, 1 or 2.
  std::vector<std::string> checksums[3];  // what each ChecksumLabel showed, in order
  std::vector<unsigned> beeps;
  std::deque<MessageAnswer> answers;  // taken in order; OK/Yes when none is left
  // A queued nullopt lets a test script a cancelled dialog in the middle of a sequence.
  std::deque<std::optional<std::string>> paths;  // answers of the file and folder dialogs
  std::vector<DeviceInfoDisplay> device_infos;
  std::vector<Gauge> log_gauges;
  std::vector<TextId> connect_captions;
  std::vector<std::int64_t> progress;
  std::vector<std::string> viewed;
  std::vector<std::string> selector[2];  // entries of each Selector, in order
  std::string selector_text[2];
  bool busy = false;
  // Counts every SetBusy call, including ones that set the same value again.
  int busy_changes = 0;

  int Language() const override { return language; }
  void LogMessage(std::string_view line) override { log.emplace_back(line); }
  // Each BeginProgress clears progress, so it holds only the values reported since the latest one.
  void BeginProgress(std::uint32_t) override { progress.clear(); }
  void ReportProgress(std::int64_t value) override { progress.push_back(value); }
  void TickProgress() override {}
  void PumpMessages() override {}
  void SetBusy(bool b) override {
    busy = b;
    ++busy_changes;
  }
  bool IsBusy() const override { return busy; }
  void Beep(unsigned type) override { beeps.push_back(type); }
  MessageAnswer ShowMessage(std::string_view text, std::string_view, MessageButtons buttons) override;
  std::optional<std::string> OpenFileDialog(const FileDialogRequest&) override { return NextPath(); }
  std::optional<std::string> SaveFileDialog(const FileDialogRequest&) override { return NextPath(); }
  std::optional<std::string> FolderDialog(const std::string&) override { return NextPath(); }
  void ShowDeviceInfo(const DeviceInfoDisplay& display) override { device_infos.push_back(display); }
  void ShowChecksum(ChecksumLabel label, std::string_view text) override {
    checksums[static_cast<int>(label)].emplace_back(text);
  }
  void ShowLogGauge(const Gauge& gauge) override { log_gauges.push_back(gauge); }
  void SetConnectCaption(TextId caption) override { connect_captions.push_back(caption); }
  void RunViewer(const std::string& path) override { viewed.push_back(path); }
  void ResetSelector(Selector which, std::string_view text) override {
    // Reset clears the entries and sets the shown text directly; later items replace that text
    // only when added with make_current.
    selector[static_cast<int>(which)].clear();
    selector_text[static_cast<int>(which)] = text;
  }
  void AddSelectorItem(Selector which, std::string_view item, bool make_current) override {
    selector[static_cast<int>(which)].emplace_back(item);
    if (make_current) selector_text[static_cast<int>(which)] = item;
  }

 private:
  std::optional<std::string> NextPath();
};

}  // namespace roamsync::testing
