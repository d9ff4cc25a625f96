#pragma once
// The receiver's side of the protocol: what it answers to every identifier, worked out from
// its flash. Bad input policy: a malformed request (wrong length, range outside the flash,
// unknown identifier) gets no reply at all, as a receiver would behave.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "flash_memory.h"
#include "memory_map.h"
#include "tables.h"

namespace roamsync::sim {

enum class Model : std::uint8_t { kPx48, kPx16 };

struct Identity {
  Model model = Model::kPx48;
  std::string firmware = "V1.30(B1234),2A";
  std::uint32_t serial = 12345;
  std::uint16_t format_version = 20;
  bool update_mode = false;        // firmware-update mode: answers only the update probe
  bool answers_model_probe = true;  // a PX48 answers it; a PX16 never does
  std::optional<std::uint16_t> claimed_track_points;  // reported instead of the real count
  std::optional<std::uint32_t> claimed_track_address;  // reported instead of the track area's base
  std::optional<std::uint32_t> corrupt_after_write;   // a byte that a write spoils
  // The data lengths of the two speed-history replies, the text cut or filled up with '.'.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> speeds_lengths;
};

// The name of a frame's identifier for the logs: a request's name from the command table, a
// companion request's, a reply identifier's (MID_DATA is also the data frame of a two-frame
// write), else 0xNN.
std::string FrameName(std::uint8_t id);
// The identifier of a name of either kind; none for an unknown name.
std::optional<std::uint8_t> IdentifierNamed(std::string_view name);

// Where replies go; the fault plan and pacing sit behind it.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  virtual void Reply(std::uint8_t request_id, std::uint8_t reply_id, std::span<const std::uint8_t> data) = 0;
};

class Receiver {
 public:
  explicit Receiver(Identity identity);

  // Handles one good frame from the application. Returns the name of the request when it is
  // one the receiver knows (for the request log), else empty.
  std::string_view Handle(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out);

  // A frame that never arrived: a two-frame write it would have begun or ended is not pending.
  void Forget() { pending_ = Pending::kNone; }

  const Identity& identity() const { return identity_; }
  std::uint32_t WindowBase() const { return identity_.model == Model::kPx48 ? kPx48WindowBase : kPx16WindowBase; }
  std::uint32_t TrackBase() const { return WindowBase() + kWindowSize; }
  FlashMemory& flash() { return flash_; }
  const FlashMemory& flash() const { return flash_; }
  Tables tables() { return Tables(flash_, WindowBase()); }

 private:
  // The MID_DATA frame of a two-frame write (memory write or waypoint block upload).
  void CompletePendingWrite(std::span<const std::uint8_t> data, ReplyChannel& out);
  void HandleMemoryRequest(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out);
  void HandleNavigationRequest(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out);
  void HandleCompanionRequest(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out);

  Identity identity_;
  FlashMemory flash_;
  // A two-frame write announced by its header and waiting for its MID_DATA frame.
  enum class Pending : std::uint8_t { kNone, kMemoryWrite, kWaypointUpload } pending_ = Pending::kNone;
  std::uint32_t pending_address_ = 0;
  std::uint32_t pending_length_ = 0;
};

}  // namespace roamsync::sim
