/*
 * Answers each decoded request the way the receiver would, sending replies through a ReplyChannel
 * and keeping every table in flash. Handle dispatches in a fixed order: update mode, then a
 * pending two-frame write, then the companion identifiers, then the command table, with memory and
 * navigation commands split into their own handlers. The only state carried between frames is the
 * pending write: a memory-write or waypoint-upload header records its length, and the next
 * MID_DATA frame completes it. Handle returns the frame's name for logging, empty when unknown.
 */
#include "receiver.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "link/command_set.h"
#include "link/companion_commands.h"
#include "link/frame.h"

namespace roamsync::sim {

namespace {
// MID_INTERNAL_BOOT is answered only when its request carries exactly this value and this count.
constexpr std::uint32_t kInternalBootValue = 0x01020304;
constexpr std::uint16_t kInternalBootCount = 3;
// Both delete-all commands need exactly this 4-byte value; any other data is ignored without
// reply.
constexpr std::uint32_t kDeleteAllData = 0x00F00000;  // 00 00 F0 00

struct MemoryRequest {
  std::uint32_t address;
  std::uint16_t length;
};

// Memory-style requests are exactly 7 bytes: a 32-bit address at offset 0 and a 16-bit length at
// offset 4, with the seventh byte not read. Any other size gives false and the caller stays
// silent.
bool ParseRequest(std::span<const std::uint8_t> data, MemoryRequest& request) {
  if (data.size() != 7) return false;
  request = {LoadU32(data.data()), LoadU16(data.data() + 4)};
  return true;
}

std::span<const std::uint8_t> NoData() { return {}; }

struct NamedId {
  std::uint8_t id;
  const char* name;
};
// Identifiers outside the command table that can still arrive: the replies the application
// sends back (MID_ACK or MID_NAK after a memory read, MID_DATA after a write header) and the
// companion tool's requests.
constexpr NamedId kOtherIds[] = {
    {MID_NAK, "MID_NAK"},
    {MID_DATA, "MID_DATA"},
    {MID_ACK, "MID_ACK"},
    {MID_DONE, "MID_DONE"},
    {RSX_READ_LOG, "RSX_READ_LOG"},
    {RSX_READ_SETTINGS, "RSX_READ_SETTINGS"},
    {RSX_WRITE_SETTINGS, "RSX_WRITE_SETTINGS"},
    {RSX_READ_USER_NAME, "RSX_READ_USER_NAME"},
    {RSX_WRITE_USER_NAME, "RSX_WRITE_USER_NAME"},
    {RSX_CLEAR_MAX_SPEEDS, "RSX_CLEAR_MAX_SPEEDS"},
    {RSX_CLEAR_AVG_SPEEDS, "RSX_CLEAR_AVG_SPEEDS"},
};
}  // namespace

// The command table is searched first, then the extra identifiers; nullopt for a name found in
// neither.
std::optional<std::uint8_t> IdentifierNamed(std::string_view name) {
  for (const auto& command : CommandTable()) {
    if (command.name == name) return command.id;
  }
  for (const auto& other : kOtherIds) {
    if (other.name == name) return other.id;
  }
  return std::nullopt;
}

std::string FrameName(std::uint8_t id) {
  if (const CommandSpec* command = FindCommand(id)) return std::string(command->name);
  for (const auto& other : kOtherIds) {
    if (other.id == id) return other.name;
  }
  // Identifiers with no name print as hex: 0x3C gives "0x3C".
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'0', 'x', kHex[id >> 4], kHex[id & 0x0F]};
}

// The window and the track area are separate regions; a range running across them when they adjoin
// is split by FlashMemory's piecewise walk.
Receiver::Receiver(Identity identity) : identity_(std::move(identity)) {
  flash_.AddRegion("window", WindowBase(), kWindowSize);
  flash_.AddRegion("track", TrackBase(), kTrackAreaSize);
  flash_.AddRegion("image", kScrambledImageBase, kScrambledImageSize);
  flash_.AddRegion("log", kLogAreaBase, kLogAreaSize);
}

std::string_view Receiver::Handle(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out) {
  const CommandSpec* command = FindCommand(id);
  // In firmware-update mode only the update probe is answered.
  if (identity_.update_mode) {
    if (id == MID_UPDATE_PROBE) out.Reply(id, MID_ACK, NoData());
    return command ? command->name : std::string_view{};
  }
  // The data frame of a two-frame write carries no request of its own.
  if (id == MID_DATA && pending_ != Pending::kNone) {
    CompletePendingWrite(data, out);
    return "MID_DATA";
  }
  // Companion requests are handled here and leave any pending write in place.
  if (id >= RSX_READ_LOG && id <= RSX_CLEAR_AVG_SPEEDS) {
    HandleCompanionRequest(id, data, out);
    for (const auto& other : kOtherIds) {
      if (other.id == id) return other.name;
    }
    return {};
  }
  if (!command) return {};
  // Any command-table request cancels a half-done write, so a header followed by another command
  // and then MID_DATA stores nothing.
  pending_ = Pending::kNone;

  switch (id) {
    case MID_SYNC:
    case MID_PREPARE_RESTORE:
      out.Reply(id, MID_ACK, NoData());
      break;
    case MID_MODEL_PROBE:
      // A PX16, or a rule that turns the probe off, leaves the request unanswered.
      if (identity_.model == Model::kPx48 && identity_.answers_model_probe) out.Reply(id, MID_ACK, NoData());
      break;
    case MID_UPDATE_PROBE:
    case MID_QUIT:
    case MID_RESTART:
      break;  // counts are always derived from flash, so a restart has nothing to reload
    case MID_QUERY_VERSION: {
      const auto* text = reinterpret_cast<const std::uint8_t*>(identity_.firmware.data());
      // The firmware text is sent as it is, without a terminating zero.
      out.Reply(id, MID_DATA, {text, identity_.firmware.size()});
      break;
    }
    case MID_QUERY_INFO: {
      auto info = tables().DeviceInfo(identity_.serial, identity_.format_version);
      // A claimed count overwrites the 16-bit field at offset 12 and sets byte 3 to 1, whatever
      // the tables hold.
      if (identity_.claimed_track_points) {
        StoreU16(info.data() + 12, *identity_.claimed_track_points);
        info[3] = 1;
      }
      // Only the report moves: memory commands still find the track at the area's base.
      if (identity_.claimed_track_address) StoreU32(info.data() + 4, *identity_.claimed_track_address);
      out.Reply(id, MID_DATA, info);
      break;
    }
    case MID_DELETE_LOG:
      tables().DeleteLog();
      out.Reply(id, MID_ACK, NoData());
      break;
    case MID_INTERNAL_BOOT: {
      MemoryRequest r{};
      if (ParseRequest(data, r) && r.address == kInternalBootValue && r.length == kInternalBootCount) {
        out.Reply(id, MID_DONE, NoData());
      }
      break;
    }
    case MID_READ_MEMORY:
    case MID_CHECKSUM_MEMORY:
    case MID_ERASE_MEMORY:
    case MID_WRITE_MEMORY:
      HandleMemoryRequest(id, data, out);
      break;
    default:
      HandleNavigationRequest(id, data, out);
      break;
  }
  return command->name;
}

void Receiver::CompletePendingWrite(std::span<const std::uint8_t> data, ReplyChannel& out) {
  // pending_ is cleared first so every exit leaves no write pending; a data frame of the wrong
  // length drops the write without reply.
  const Pending pending = std::exchange(pending_, Pending::kNone);
  if (data.size() != pending_length_) return;  // not the block the header announced
  if (pending == Pending::kMemoryWrite) {
    if (!flash_.ProgramAnd(pending_address_, data)) return;
    // The >= test keeps the subtraction from wrapping. Example: header address 0x400E0000 and 16
    // bytes with a spoilt address of 0x400E0008 give offset 8 < 16, so that byte's lowest bit is
    // flipped after programming.
    if (const auto spoilt = identity_.corrupt_after_write;
        spoilt && *spoilt >= pending_address_ && *spoilt - pending_address_ < data.size()) {
      if (std::uint8_t* byte = flash_.Direct(*spoilt, 1)) *byte ^= 0x01;
    }
    out.Reply(MID_WRITE_MEMORY, MID_DONE, NoData());
    return;
  }
  // Otherwise this completes a waypoint upload; the reply counts the 32-byte records received, so
  // 96 bytes give 3.
  const int first = tables().AppendWaypoints(data);
  if (first < 0) return;
  std::uint8_t stored[2];
  StoreU16(stored, static_cast<std::uint16_t>(data.size() / kRecordSize));
  out.Reply(MID_UPLOAD_WAYPOINTS, MID_DATA, stored);
}

void Receiver::HandleMemoryRequest(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out) {
  MemoryRequest r{};
  if (!ParseRequest(data, r)) return;
  switch (id) {
    case MID_READ_MEMORY: {
      // Reads longer than kReadMemoryStep, or touching unmapped memory, get no reply.
      if (r.length > kReadMemoryStep) return;
      std::vector<std::uint8_t> bytes(r.length);
      if (flash_.Read(r.address, bytes)) out.Reply(id, MID_DATA, bytes);
      break;  // the MID_ACK or MID_NAK that follows needs no answer
    }
    case MID_CHECKSUM_MEMORY: {
      std::vector<std::uint8_t> bytes(r.length);
      if (!flash_.Read(r.address, bytes)) return;
      // The checksum is the plain byte sum; even 65535 bytes of 0xFF total 16711425, so the 32-bit
      // sum cannot wrap.
      std::uint32_t sum = 0;
      for (const std::uint8_t b : bytes) sum += b;
      std::uint8_t reply[4];
      StoreU32(reply, sum);
      out.Reply(id, MID_DATA, reply);
      break;
    }
    case MID_ERASE_MEMORY:
      // The unit containing the address is erased whole; the request's length field is not used.
      if (flash_.EraseUnitAt(r.address)) out.Reply(id, MID_DONE, NoData());
      break;
    case MID_WRITE_MEMORY:
      // The header gets no reply of its own; it is accepted only for a mapped range of
      // 1..kWriteMemoryStep bytes, and the next MID_DATA completes it.
      if (r.length == 0 || r.length > kWriteMemoryStep || !flash_.Mapped(r.address, r.length)) return;
      pending_ = Pending::kMemoryWrite;
      pending_address_ = r.address;
      pending_length_ = r.length;
      break;
    default:
      break;
  }
}

void Receiver::HandleNavigationRequest(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out) {
  Tables t = tables();
  switch (id) {
    case MID_READ_WAYPOINTS: {
      MemoryRequest r{};
      // Here address is the first slot index and length a slot count, cut at the table's end:
      // first 990 and count 20 send 10 records of 32 bytes.
      if (!ParseRequest(data, r) || r.address >= kWaypointCapacity) return;
      const std::uint32_t n = std::min<std::uint32_t>(r.length, kWaypointCapacity - r.address);
      const std::uint8_t* first = t.WaypointSlot(r.address);
      out.Reply(id, MID_DATA, {first, n * kRecordSize});
      break;
    }
    case MID_READ_ROUTE: {
      MemoryRequest r{};
      if (!ParseRequest(data, r)) return;
      const auto records = t.RouteRecords(r.address);
      // A route with no records gets no reply.
      if (!records.empty()) out.Reply(id, MID_DATA, records);
      break;
    }
    case MID_UPLOAD_WAYPOINTS: {
      MemoryRequest r{};
      // Here length is in bytes and must be a whole number of 32-byte records; the ACK invites the
      // data frame that CompletePendingWrite stores.
      if (!ParseRequest(data, r) || r.length == 0 || r.length % kRecordSize != 0) return;
      pending_ = Pending::kWaypointUpload;
      pending_length_ = r.length;
      out.Reply(id, MID_ACK, NoData());
      break;
    }
    case MID_ADD_WAYPOINTS: {
      // The records arrive in this frame itself; the reply carries the slot number AppendWaypoints
      // returns, and a negative result means no reply.
      const int first = t.AppendWaypoints(data);
      if (first < 0) return;
      std::uint8_t number[2];
      StoreU16(number, static_cast<std::uint16_t>(first));
      out.Reply(id, MID_DATA, number);
      break;
    }
    case MID_WAYPOINT_TEXT: {
      // Layout: a 16-bit index, the text, then a zero byte, so at least 3 bytes; 7 bytes carry 4
      // characters.
      if (data.size() < 3 || data.back() != 0) return;
      const std::uint16_t index = LoadU16(data.data());
      if (index >= kWaypointCapacity) return;
      const std::string_view text(reinterpret_cast<const char*>(data.data() + 2), data.size() - 3);
      // Each waypoint has a 64-byte text slot: index 2 is written at window offset 0x10000 + 2 *
      // 64 = 0x10080.
      t.WriteText(kWaypointTextOffset + index * kWaypointTextSize, kWaypointTextSize, text);
      out.Reply(id, MID_ACK, NoData());
      break;
    }
    case MID_UPLOAD_ROUTE: {
      // Acknowledge the frame, then report the route number it was stored under.
      out.Reply(id, MID_ACK, NoData());
      const int number = t.StoreRoute(data);
      if (number < 0) return;
      // The route number goes out as a single byte.
      const std::uint8_t reply[1] = {static_cast<std::uint8_t>(number)};
      out.Reply(id, MID_DATA, reply);
      break;
    }
    case MID_DELETE_ROUTES:
    case MID_DELETE_WAYPOINTS: {
      if (data.size() != 4 || LoadU32(data.data()) != kDeleteAllData) return;
      if (id == MID_DELETE_ROUTES) {
        t.DeleteAllRoutes();
      } else {
        t.DeleteAllWaypoints();
      }
      out.Reply(id, MID_ACK, NoData());
      break;
    }
    case MID_READ_SPEEDS_1:
    case MID_READ_SPEEDS_2: {
      const bool first = id == MID_READ_SPEEDS_1;
      std::string text = t.ReadText(first ? kSpeeds1Offset : kSpeeds2Offset, first ? kSpeeds1Size : kSpeeds2Size);
      // With configured lengths the text is padded with '.' or cut: a 10-character history and a
      // length of 4000 give 4000 bytes.
      if (identity_.speeds_lengths) text.resize(first ? identity_.speeds_lengths->first : identity_.speeds_lengths->second, '.');
      out.Reply(id, MID_DATA, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      break;
    }
    default:
      break;
  }
}

void Receiver::HandleCompanionRequest(std::uint8_t id, std::span<const std::uint8_t> data, ReplyChannel& out) {
  Tables t = tables();
  switch (id) {
    case RSX_READ_LOG: {
      MemoryRequest r{};
      // address is the first record and length a count of at most kLogRecordsPerRead, both clamped
      // to the log: with 100 records, start 95 and count 10 send 5, and a start past the end sends
      // an empty data reply rather than none.
      if (!ParseRequest(data, r) || r.length > kLogRecordsPerRead) return;
      const std::uint32_t count = t.LogCount();
      const std::uint32_t first = std::min(r.address, count);
      const std::uint32_t n = std::min<std::uint32_t>(r.length, count - first);
      out.Reply(id, MID_DATA, {n == 0 ? nullptr : t.LogRecord(first), n * kRecordSize});
      break;
    }
    case RSX_READ_SETTINGS: {
      out.Reply(id, MID_DATA, {t.Settings(), kSettingsSize});
      break;
    }
    case RSX_WRITE_SETTINGS:
      // Only a block of exactly kSettingsBlockSize bytes replaces the settings; anything else gets
      // no reply.
      if (data.size() != kSettingsBlockSize) return;
      std::copy(data.begin(), data.end(), t.Settings());
      out.Reply(id, MID_ACK, NoData());
      break;
    case RSX_READ_USER_NAME: {
      const std::string name = t.UserName();
      out.Reply(id, MID_DATA, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
      break;
    }
    case RSX_WRITE_USER_NAME:
      // Names longer than kMaxUserNameLength are refused without reply.
      if (data.size() > kMaxUserNameLength) return;
      t.SetUserName(std::string(data.begin(), data.end()));
      out.Reply(id, MID_ACK, NoData());
      break;
    case RSX_CLEAR_MAX_SPEEDS:
      // Clearing writes an empty text over the whole history slot.
      t.WriteText(kSpeeds1Offset, kSpeeds1Size, "");
      out.Reply(id, MID_ACK, NoData());
      break;
    case RSX_CLEAR_AVG_SPEEDS:
      t.WriteText(kSpeeds2Offset, kSpeeds2Size, "");
      out.Reply(id, MID_ACK, NoData());
      break;
    default:
      break;
  }
}

}  // namespace roamsync::sim
