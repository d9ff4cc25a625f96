/*
 * Gives every download test a simulator on port 5 in a temporary ports folder, a session that
 * reaches it as COM5, and a temporary output folder for ReadCommand runs. A test calls StartSim,
 * then Download with options built by Options, and then checks the dated folder, file contents and
 * ui_ log through the helpers. session_ is built from rx_ and ports_, so those two must stay
 * declared above it.
 */
#pragma once
// A simulated receiver, a session on it and an output folder: what every download test needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "device/local_time.h"
#include "navdata/download.h"
#include "navdata/formats/text_format.h"
#include "support/scripted_ui.h"
#include "support/sim_process.h"

namespace roamsync::testing {

class DownloadTest : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> args) {
    // The old simulator is destroyed before the new one is made on the same port number.
    sim_.reset();
    sim_ = std::make_unique<SimProcess>(ports_.path(), 5, args);
    // A failed ASSERT here only leaves this helper, so callers wrap StartSim in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(sim_->ok());
    session_.port_text = "COM5";
  }
  DownloadOptions Options() const {
    DownloadOptions options;
    options.output_folder = out_.path() + "/";
    return options;
  }
  DownloadReport Download(const DownloadOptions& options) { return ReadCommand(session_, ui_, options, counter_); }
  // The folder the runs wrote into: the newest dated folder there is, found rather than
  // computed, so a run across midnight does not look elsewhere; today's before any run.
  std::string DatedFolder() const {
    std::string newest;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(out_.path(), ec)) {
      const std::string name = e.path().filename().string();
      // Only names of exactly eight digits count, and digit strings of equal length order like
      // numbers, so max picks 20110301 over 20110228.
      const bool dated = name.size() == 8 && name.find_first_not_of("0123456789") == std::string::npos;
      if (e.is_directory() && dated) newest = std::max(newest, name);
    }
    if (newest.empty()) {
      const LocalTime now = CurrentLocalTime();
      newest = ZeroPad(now.year, 4) + ZeroPad(now.month, 2) + ZeroPad(now.day, 2);
    }
    return out_.path() + "/" + newest;
  }
  std::string Dated(const std::string& name) const { return DatedFolder() + "/" + name; }
  std::set<std::string> FilesInDatedFolder() const {
    std::set<std::string> names;
    std::error_code ec;
    // Because the error code is passed, a missing folder gives an empty set instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(DatedFolder(), ec)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // Dropping a trailing carriage return makes CRLF and LF text give the same lines.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // A line matches only when it equals a whole log entry.
  bool Logged(const std::string& line) const { return std::find(ui_.log.begin(), ui_.log.end(), line) != ui_.log.end(); }

  TempFolder ports_;
  TempFolder out_;
  std::unique_ptr<SimProcess> sim_;
  FrameReceiver rx_;
  DeviceSession session_{rx_, PortMap{ports_.path(), ""}};
  ScriptedUi ui_;
  SequenceCounter counter_;
};

}  // namespace roamsync::testing
