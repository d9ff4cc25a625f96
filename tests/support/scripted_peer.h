#pragma once
// The receiver's end of a pty driven by a test: every frame it receives is recorded and
// handed to the test's answer function, which may write frames back.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "link/frame_receiver.h"
#include "link/serial_link.h"
#include "link/serial_port_posix.h"

namespace roamsync::testing {

struct ReceivedFrame {
  std::uint8_t id;
  std::vector<std::uint8_t> data;
};

class ScriptedPeer {
 public:
  using Answer = std::function<void(SerialLink& out, const ReceivedFrame& frame, int index)>;

  ScriptedPeer(int master_fd, Answer answer)
      : link_(SerialLink::Attach(AdoptDescriptor(dup(master_fd)))), answer_(std::move(answer)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedPeer() {
    stop_ = true;
    thread_.join();
  }

  std::vector<ReceivedFrame> Frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  void Serve() {
    FrameReceiver rx;
    int index = 0;
    while (!stop_) {
      const int id = rx.ReceiveFrame(*link_, 50);
      if (id < 0) continue;
      ReceivedFrame frame{static_cast<std::uint8_t>(id), {rx.ReplyPayload().begin(), rx.ReplyPayload().end()}};
      {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
      }
      answer_(*link_, frame, index++);
    }
  }

  std::unique_ptr<SerialLink> link_;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<ReceivedFrame> frames_;
  std::thread thread_;
};

}  // namespace roamsync::testing
