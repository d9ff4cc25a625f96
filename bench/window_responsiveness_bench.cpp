// The real window, offscreen, against the paced simulator: how long a full Read takes, and how
// long the event loop goes without running a 10 ms timer meanwhile (the window's freezes).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

#include "app/main_window.h"
#include "gui/event_loop_gaps.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

// The window on COM5 of a full, paced simulated receiver, its own configuration folder, every
// message box answered OK and every dialog answered with dialog_answer.
struct WindowOnReceiver {
  testing::TempFolder ports, out, config;
  std::optional<testing::SimProcess> sim;
  std::optional<MainWindow> window;
  std::string dialog_answer;

  bool Start() {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    sim.emplace(ports.path(), 5, std::vector<std::string>{"--seed", "1", "--full", "--baud-pacing"});
    if (!sim->ok()) return false;
    window.emplace(PortMap{ports.path(), ""});
    window->ui().message_hook = [](const QString&, const QString&, MessageButtons) { return MessageAnswer::kOk; };
    window->ui().dialog_hook = [this]() -> std::optional<std::string> { return dialog_answer; };
    window->show();
    window->controls().ComboBoxPort->setEditText("COM5");
    return true;
  }
};

void BM_WindowFullPacedRead(benchmark::State& state) {
  WindowOnReceiver on;
  if (!on.Start()) return state.SkipWithError("the simulator did not start");
  on.dialog_answer = on.out.path();
  auto& c = on.window->controls();
  QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
  for (auto _ : state) {
    testing::EventLoopGaps gaps;
    QElapsedTimer total;
    total.start();
    QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);  // returns when the Read is done
    const double seconds = static_cast<double>(total.elapsed()) / 1000.0;
    gaps.Stop();
    state.SetIterationTime(seconds);
    state.counters["read_s"] = seconds;
    state.counters["longest_gap_ms"] = static_cast<double>(gaps.Longest());
    state.counters["p99_gap_ms"] = static_cast<double>(gaps.Percentile(0.99));
    state.counters["gaps_over_100ms"] = static_cast<double>(gaps.Over(100));
    state.counters["ticks"] = static_cast<double>(gaps.Ticks());
    if (!c.Memo2->toPlainText().contains("Track  File   Closed ")) state.SkipWithError("the Read did not finish");
  }
}
BENCHMARK(BM_WindowFullPacedRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A backup of a full receiver, then its restore (4 s erase pauses, block writes, verification).
void BM_WindowPacedBackupAndRestore(benchmark::State& state) {
  WindowOnReceiver on;
  if (!on.Start()) return state.SkipWithError("the simulator did not start");
  on.dialog_answer = on.out.path() + "/full.dat";
  auto& c = on.window->controls();
  for (auto _ : state) {
    double both = 0;
    for (QPushButton* button : {c.BitBtn_Backup, c.BitBtnRestore}) {
      testing::EventLoopGaps gaps;
      QElapsedTimer total;
      total.start();
      QTest::mouseClick(button, Qt::LeftButton);
      const double seconds = static_cast<double>(total.elapsed()) / 1000.0;
      gaps.Stop();
      const std::string name = button == c.BitBtn_Backup ? "backup" : "restore";
      state.counters[name + "_s"] = seconds;
      state.counters[name + "_longest_gap_ms"] = static_cast<double>(gaps.Longest());
      state.counters[name + "_p99_gap_ms"] = static_cast<double>(gaps.Percentile(0.99));
      state.counters[name + "_gaps_over_100ms"] = static_cast<double>(gaps.Over(100));
      both += seconds;
    }
    state.SetIterationTime(both);
    if (!c.Memo2->toPlainText().contains("Write verified")) state.SkipWithError("the restore did not verify");
  }
}
BENCHMARK(BM_WindowPacedBackupAndRestore)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace roamsync

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
