#pragma once
// Faults the simulated receiver can be told to show, one --fault RULE each:
//   drop:ID:N           leave out the N-th reply (from 1) to requests ID; N may be * (every one)
//   drop-share:P        leave out each reply with probability P (0..1), reproducibly per seed
//   delay:MS            hold every reply back MS milliseconds
//   delay:ID:N:MS       hold back only the N-th reply to requests ID
//   bad-checksum:ID:N   send the N-th reply to ID with its checksum off by one
//   bad-end:ID:N        send the N-th reply to ID ending B0 B2 instead of B0 B3
//   short:ID:N          send the N-th reply to ID with only the first half of its data
//   stale:ID:N          send the N-th reply to ID with the data of the reply before it to ID, in a
//                       good frame: a well-formed answer to another request
//   claim-track-points:N  report N track points in the device information, whatever the flash holds
//   noise:K             send K noise bytes (never 0xA0) before every reply
//   noise:ID:N:K        the same before the N-th reply to ID only
//   noise-a0:K          send K noise bytes (K >= 4) that start like a frame: A0 A2 and a length of
//                       0x7FF0, the largest the application's receiver takes, then random bytes
//                       (0xA0 among them). The false frame swallows the reply that follows.
//   noise-a0:ID:N:K     the same before the N-th reply to ID only
//   no-model-probe      never answer MID_MODEL_PROBE (how a PX16 behaves)
//   update-mode         firmware-update mode: answer only MID_UPDATE_PROBE
//   unplug-after:N      after N bytes sent, remove the port link and close the pty
//   fail-erase:N        the N-th MID_ERASE_MEMORY is never answered (drop:MID_ERASE_MEMORY:N)
//   fail-write:N        the N-th write step is never answered (drop:MID_WRITE_MEMORY:N)
//   ignore:ID:N[-M]     the N-th (to M-th) request of ID is lost on its way in: not carried out,
//                       not answered, as when the receiver never got it (N may be *)
//   corrupt-after-write:ADDR  a write step that covers ADDR leaves the lowest bit of that byte
//                       flipped: the flash holds what was not sent
//   track-address:ADDR  the device information reports ADDR as the track memory address instead
//                       of the track area's base; the flash stays where it is, so memory commands
//                       still find the track at its base
// ADDR is hexadecimal with 0x (0x40120000) or decimal.
// ID is a hexadecimal identifier (0x14) or a name (MID_READ_MEMORY).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "seed.h"

namespace roamsync::sim {

struct FaultRule {
  enum class Kind : std::uint8_t {
    kDrop, kDropShare, kDelay, kBadChecksum, kBadEnd, kNoise, kFalseStart, kNoModelProbe, kUpdateMode, kUnplugAfter,
    kShort, kStale, kClaimTrackPoints, kCorruptAfterWrite, kIgnoreRequest, kTrackAddress
  };
  Kind kind;
  std::optional<std::uint8_t> id;  // none: every identifier
  std::uint32_t nth = 0;           // 0: every reply
  std::uint32_t last = 0;          // ignore: the last request of the run from nth
  double share = 0.0;
  std::uint32_t amount = 0;        // milliseconds, noise bytes, byte budget, count or address
};

// Parses one rule; none, with *error set, when it is not one of the forms above.
std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error);

// What happens to one reply.
struct ReplyFate {
  bool drop = false;
  bool bad_checksum = false;
  bool bad_end = false;
  bool cut_short = false;
  bool stale = false;
  std::uint32_t delay_ms = 0;
  std::uint32_t noise_bytes = 0;
  bool false_start = false;  // the noise begins like a frame
};

// The length a false frame start announces: the largest frame the application takes in.
inline constexpr std::uint16_t kFalseStartLength = 0x7FF0;

class FaultPlan {
 public:
  FaultPlan(std::vector<FaultRule> rules, std::uint64_t seed);
  // Counts the reply to a request of this identifier and decides its fate.
  ReplyFate NextReply(std::uint8_t request_id);
  // Counts a request of this identifier as it comes in; true when it is to be lost.
  bool IgnoreRequest(std::uint8_t request_id);
  bool Has(FaultRule::Kind kind) const;
  // The byte budget of an unplug rule, if any.
  std::optional<std::uint32_t> UnplugAfter() const;
  SeedRandom& random() { return random_; }

 private:
  std::vector<FaultRule> rules_;
  std::map<std::uint8_t, std::uint32_t> replies_;  // replies sent so far, per request identifier
  std::map<std::uint8_t, std::uint32_t> requests_;  // requests received so far, per identifier
  SeedRandom random_;
};

}  // namespace roamsync::sim
