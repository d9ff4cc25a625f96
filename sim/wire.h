#pragma once
// The simulator's sending side: every reply passes the fault plan, then goes out no faster
// than the wire allows when pacing is on, and the port is unplugged once its byte budget is
// spent.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "faults.h"
#include "link/byte_stream.h"
#include "receiver.h"

namespace roamsync::sim {

// 115 200 baud, 8N1: ten bit times per byte.
inline constexpr std::uint32_t kWireBytesPerSecond = 11520;

class Wire final : public ReplyChannel {
 public:
  Wire(ByteSink& sink, FaultPlan& faults, bool baud_pacing);

  void Reply(std::uint8_t request_id, std::uint8_t reply_id, std::span<const std::uint8_t> data) override;

  // True once the unplug budget is spent: the caller then removes the port.
  bool Unplugged() const { return unplugged_; }
  // A frame of this many bytes came in. With incoming pacing, returns when its last byte would
  // have arrived on a real line (the pty delivers it at once).
  void Arrived(std::size_t bytes);
  void PaceIncoming(bool on) { pace_incoming_ = on; }
  std::uint64_t BytesSent() const { return sent_; }

 private:
  void Send(std::span<const std::uint8_t> bytes);

  ByteSink& sink_;
  FaultPlan& faults_;
  bool pacing_;
  std::optional<std::uint32_t> unplug_after_;
  bool unplugged_ = false;
  std::uint64_t sent_ = 0;
  std::chrono::steady_clock::time_point next_slot_{};  // earliest time the next byte may leave
  bool pace_incoming_ = false;
  std::chrono::steady_clock::time_point incoming_done_{};  // when the latest frame in has arrived whole
  std::map<std::uint8_t, std::vector<std::uint8_t>> previous_;  // the last true data per request
};

}  // namespace roamsync::sim
