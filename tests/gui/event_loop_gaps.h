#pragma once
// Measures how long the event loop goes without running a 10 ms timer: the time the window
// could neither repaint nor react.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace roamsync::testing {

class EventLoopGaps {
 public:
  static constexpr int kTickMs = 10;

  EventLoopGaps() {
    timer_.setInterval(kTickMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      gaps_.push_back(since_.restart());
    });
    since_.start();
    timer_.start();
  }
  void Stop() {
    timer_.stop();
    gaps_.push_back(since_.elapsed());  // the stretch up to now counts as well
  }

  qint64 Longest() const { return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end()); }
  qint64 Percentile(double p) const {
    if (gaps_.empty()) return 0;
    std::vector<qint64> sorted = gaps_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
  std::size_t Over(qint64 ms) const {
    return static_cast<std::size_t>(std::count_if(gaps_.begin(), gaps_.end(), [ms](qint64 g) { return g > ms; }));
  }
  std::size_t Ticks() const { return gaps_.size(); }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  std::vector<qint64> gaps_;
};

}  // namespace roamsync::testing
