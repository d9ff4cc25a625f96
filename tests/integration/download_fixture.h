#pragma once
// A simulated receiver, a session on it and an output folder: what every download test needs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "navdata/download.h"
#include "navdata/text_format.h"
#include "support/sim_process.h"
#include "ui/scripted_ui.h"

namespace roamsync::testing {

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ROAMSYNC_PORTS", ports_.path().c_str(), 1); }
  void TearDown() override { unsetenv("ROAMSYNC_PORTS"); }

  void StartSim(std::vector<std::string> args) {
    sim_.reset();
    sim_ = std::make_unique<SimProcess>(ports_.path(), 5, args);
    ASSERT_TRUE(sim_->ok());
    session_.port_text = "COM5";
  }
  DownloadOptions Options() const {
    DownloadOptions options;
    options.output_folder = out_.path() + "/";
    return options;
  }
  DownloadReport Download(const DownloadOptions& options) {
    DownloadReport report;
    ReadCommand(session_, ui_, options, counter_, &report);
    return report;
  }
  static std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ZeroPad(local.tm_year + 1900, 4) + ZeroPad(local.tm_mon + 1, 2) + ZeroPad(local.tm_mday, 2);
  }
  std::string Dated(const std::string& name) const { return out_.path() + "/" + Today() + "/" + name; }
  std::set<std::string> FilesInDatedFolder() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(out_.path() + "/" + Today(), ec)) {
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
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  bool Logged(const std::string& line) const { return std::find(ui_.log.begin(), ui_.log.end(), line) != ui_.log.end(); }

  TempFolder ports_;
  TempFolder out_;
  std::unique_ptr<SimProcess> sim_;
  FrameReceiver rx_;
  DeviceSession session_{rx_};
  ScriptedUi ui_;
  SequenceCounter counter_;
};

}  // namespace roamsync::testing
