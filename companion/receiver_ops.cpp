/*
 * Carries out the operations that talk to a receiver. RunReceiverOperation first refuses
 * everything it can without a receiver, then opens one Session and hands it to the function for
 * the operation. These functions send requests through Session::Exchange. Exchange sends according
 * to the Transaction's shape, waits according to its rule, tries twice, and checks that the
 * reply's size lies between the Request's minimum and maximum. Read operations close the session
 * before writing their file; the destructor closes it in every other case, sending MID_QUIT while
 * a link is held.
 */
#include "receiver_ops.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "device/connect.h"
#include "device/device_session.h"
#include "link/clock.h"
#include "link/command_set.h"
#include "link/companion_commands.h"
#include "link/frame.h"
#include "link/transactions.h"
#include "log_files.h"
#include "quiet_ui.h"
#include "tool_files.h"

namespace roamsync::rsx {

namespace {
using Bytes = std::vector<std::uint8_t>;
using enum RequestShape;
using enum ReplyRule;

// Each request is tried twice: a reply lost on a real line is asked for again once (every
// request here can be repeated without harm) before the session counts as failed.
constexpr int kAttempts = 2;

// One kind of request of the tool: how it goes out and which reply it waits for, how long.
struct Transaction {
  // id goes out in the request; name appears in messages; shape picks the send call in
  // Session::Send; rule, reply and timeout_ms go to AwaitReply and LineRecovery for each attempt.
  std::uint8_t id;
  std::string_view name;
  RequestShape shape;
  ReplyRule rule;
  std::uint8_t reply;
  unsigned timeout_ms;
};

// A block of 512 log records is 16 KiB: about 1.5 s at 115 200 baud.
constexpr Transaction kReadLog{RSX_READ_LOG, "RSX_READ_LOG", kBuilt, kWait, MID_DATA, 5000};
// ReadSettings requires the reply to be exactly kSettingsBlock bytes, both as minimum and maximum.
constexpr Transaction kReadSettings{RSX_READ_SETTINGS, "RSX_READ_SETTINGS", kCommand, kWait, MID_DATA, 2000};
// The settings block is sent as the frame's payload, and only an acknowledgement is awaited.
constexpr Transaction kWriteSettings{RSX_WRITE_SETTINGS, "RSX_WRITE_SETTINGS", kData, kWait, MID_ACK, 3000};
constexpr Transaction kReadUserName{RSX_READ_USER_NAME, "RSX_READ_USER_NAME", kCommand, kWait, MID_DATA, 1000};
constexpr Transaction kWriteUserName{RSX_WRITE_USER_NAME, "RSX_WRITE_USER_NAME", kData, kWait, MID_ACK, 2000};
// Clearing a history erases flash on the receiver.
constexpr Transaction kClearMaxSpeeds{RSX_CLEAR_MAX_SPEEDS, "RSX_CLEAR_MAX_SPEEDS", kCommand, kWait, MID_ACK, 3000};
// Like kClearMaxSpeeds, this is sent as a bare command and answered by an acknowledgement.
constexpr Transaction kClearAvgSpeeds{RSX_CLEAR_AVG_SPEEDS, "RSX_CLEAR_AVG_SPEEDS", kCommand, kWait, MID_ACK, 3000};

// The speed reads are the application's own first-frame transactions, from its command table.
Transaction FromCommandTable(std::uint8_t id) {
  // The result of FindCommand is dereferenced unchecked, so id must be present in the command
  // table.
  const auto& entry = *FindCommand(id);
  return {entry.id, entry.name, entry.shape, entry.rule, entry.reply, entry.timeout_ms};
}

// The speed histories are kept in areas of these sizes, zero-terminated.
constexpr std::size_t kMaxSpeedsArea = 1024;
// This size and kMaxSpeedsArea serve as max_reply, so a longer reply fails with kReadLength and is
// not retried.
constexpr std::size_t kAverageSpeedsArea = 512;

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// command is a reference, so the Transaction must outlive the Request. In ReadSpeeds the local
// copy lives through the whole Exchange. min_reply of 0 accepts an empty reply, and SIZE_MAX as
// max_reply accepts any length.
struct Request {
  const Transaction& command;
  std::uint32_t value = 0;               // first record of a read
  std::uint16_t count = 0;               // records of a read
  std::span<const std::uint8_t> data{};  // the block of a write
  std::size_t min_reply = 0;             // bytes the reply must hold at least ...
  std::size_t max_reply = 0;             // ... and at most
};

// One connection to the receiver, from the handshake to MID_QUIT.
class Session {
 public:
  // Members are built in declaration order: ui_ first, then rx_ using ui_, then device_ using rx_,
  // so that order must not change. For example, port 3 gives port_text "COM3", which ConnectDevice
  // and every message use.
  Session(const PortMap& ports, int port) : rx_(SystemClock(), ui_), device_(rx_, ports) {
    device_.port_text = "COM" + std::to_string(port);
  }
  // Every return path of an operation passes through this destructor, so the receiver is told
  // MID_QUIT even after a failure in the middle of a session.
  ~Session() { Close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ToolResult Open();
  // Says goodbye as the application does when it ends, then closes the port.
  void Close() {
    // MID_QUIT is sent only while the session holds a link.
    if (device_.link) SendCommand(*device_.link, MID_QUIT);
    Disconnect(device_, ui_);
  }
  // Sends the request and takes its reply into reply (when given), checked for its size.
  ToolResult Exchange(const Request& request, Bytes* reply);
  ToolResult QueryInfo();

  DeviceSession& device() { return device_; }
  const std::string& port_text() const { return device_.port_text; }

 private:
  void Send(const Request& request);

  QuietUi ui_;
  FrameReceiver rx_;
  DeviceSession device_;
};

// Maps the connect result to an exit code: a port that will not open gives kOpenPortFailed,
// silence or update mode gives kNoDevice, and a lost link or cancel gives kSessionFailed.
ToolResult Session::Open() {
  const std::string& port = device_.port_text;
  switch (ConnectDevice(device_, ui_, false)) {
    case ConnectResult::kConnected: return ToolResult::Success();
    case ConnectResult::kOpenFailed:
      return ToolResult::Failure(
          kOpenPortFailed, port + " cannot be opened: " + std::string(DescribePortOpenError(device_.last_open_error)));
    case ConnectResult::kNoDevice: return ToolResult::Failure(kNoDevice, "no receiver answered on " + port);
    case ConnectResult::kUpdateRequired:
      return ToolResult::Failure(kNoDevice,
                                 "the receiver on " + port + " is in firmware-update mode and answers nothing else");
    case ConnectResult::kLinkLost:
    case ConnectResult::kCancelled: break;
  }
  return ToolResult::Failure(kSessionFailed, "the receiver on " + port + " went away during the handshake");
}

// kCommand sends only the id; kRequest and kBuilt also carry the first record and the count; kData
// carries the data span as payload.
void Session::Send(const Request& request) {
  SerialLink& link = *device_.link;
  const std::uint8_t id = request.command.id;
  switch (request.command.shape) {
    case kCommand: SendCommand(link, id); break;
    case kRequest: SendRequest(link, id, request.value, request.count, 0); break;
    case kBuilt: SendBuiltRequest(link, id, request.value, request.count, 0); break;
    case kData: SendFrame(link, id, request.data); break;
  }
}

// On each attempt it sends, then waits. An interrupted wait fails at once, and so does an
// oversized reply. A reply of at least min_reply bytes is copied and succeeds. A short reply or no
// reply calls recovery.AfterFailure and tries again. After kAttempts the last problem is reported.
// For example, a settings reply of 200 bytes twice gives "came short: 200 of 256 bytes".
ToolResult Session::Exchange(const Request& request, Bytes* reply) {
  const Transaction& command = request.command;
  const std::string name(command.name);
  LineRecovery recovery(*device_.link, rx_);
  std::string problem = "no reply to " + name;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Send(request);
    const StepResult step = AwaitReply(*device_.link, rx_, command.rule, command.reply, command.timeout_ms);
    if (step.interrupted()) {
      return ToolResult::Failure(kSessionFailed, "the receiver on " + port_text() + " went away during " + name);
    }
    if (step) {
      const std::span<const std::uint8_t> payload = rx_.ReplyPayload();
      if (payload.size() > request.max_reply) {
        // Not a reply gone astray but one of another shape: asking again would not change it.
        return ToolResult::Failure(kReadLength, "the reply to " + name + " holds " + std::to_string(payload.size()) +
                                                    " bytes, more than the " + std::to_string(request.max_reply) +
                                                    " it can hold");
      }
      if (payload.size() >= request.min_reply) {
        recovery.AfterSuccess(command.timeout_ms);
        // reply is optional: writes and clears pass nullptr because they only need the
        // acknowledgement.
        if (reply) reply->assign(payload.begin(), payload.end());
        return ToolResult::Success();
      }
      problem = "the reply to " + name + " came short: " + std::to_string(payload.size()) + " of " +
                std::to_string(request.min_reply) + " bytes";
    }
    recovery.AfterFailure(command.timeout_ms);
  }
  return ToolResult::Failure(kSessionFailed, problem);
}

// Only no reply and a short record are retried; every other status ends the loop at once. Only the
// two log reads call this, since they need the record count and serial number.
ToolResult Session::QueryInfo() {
  InfoQuery query;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    query = QueryDeviceInfo(device_, &device_.info);
    if (query.status != InfoStatus::kNoReply && query.status != InfoStatus::kShortRecord) break;
  }
  switch (query.status) {
    case InfoStatus::kOk: break;
    case InfoStatus::kNoReply: return ToolResult::Failure(kSessionFailed, "no reply to MID_QUERY_INFO");
    case InfoStatus::kShortRecord:
      return ToolResult::Failure(kSessionFailed, "the device information came short (" + query.detail + ")");
    case InfoStatus::kImplausible:
      return ToolResult::Failure(kSessionFailed,
                                 "the reply to MID_QUERY_INFO cannot be device information (" + query.detail + ")");
    case InfoStatus::kLinkLost:
    case InfoStatus::kCancelled:
    case InfoStatus::kNoRecord:
      return ToolResult::Failure(kSessionFailed, "the receiver on " + port_text() + " went away during MID_QUERY_INFO");
  }
  if (device_.info.format_version() < kFormatWithLogCount) {
    return ToolResult::Failure(kFirmwareObsolete, "the receiver's device information (format " +
                                                      std::to_string(device_.info.format_version()) +
                                                      ") has no log record count: its firmware keeps no log");
  }
  return ToolResult::Success();
}

// Text as the receiver keeps it: up to its terminator, when it sends one.
std::string TextOf(const Bytes& bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {bytes.begin(), end};
}

// The count comes from the device information, and records are read in blocks of
// kLogRecordsPerRead. If that is 512 and count is 1100, the blocks are 0..511, 512..1023 and
// 1024..1099, the last one 76 records long. A count of 0 skips the loop and writes a body with no
// records.
ToolResult ReadLogBody(Session& session, const std::string& file, std::string& out) {
  if (ToolResult info = session.QueryInfo(); !info.ok()) return info;
  const std::uint32_t count = session.device().info.log_record_count();
  Bytes records;
  records.reserve(count * kLogRecordSize);
  for (std::uint32_t first = 0; first < count; first += kLogRecordsPerRead) {
    const auto n = static_cast<std::uint16_t>(std::min(kLogRecordsPerRead, count - first));
    const std::size_t size = n * kLogRecordSize;
    Bytes block;
    // Records a second apart never repeat: a block that starts with the previous block's first
    // record is that block again, a late answer to the request before, and is asked for again.
    bool repeated = true;
    for (int attempt = 0; attempt < kAttempts && repeated; ++attempt) {
      // Minimum and maximum are both size, so a block must hold exactly n records. A failure
      // message gains the range, for example " (log records 512..1023 of 1100)".
      if (ToolResult read = session.Exchange({kReadLog, first, n, {}, size, size}, &block); !read.ok()) {
        read.message += " (log records " + std::to_string(first) + ".." + std::to_string(first + n - 1) + " of " +
                        std::to_string(count) + ")";
        return read;
      }
      // The first record of the new block is compared with the first record of the previous block.
      // That record starts one full block before the end, which holds because every block before
      // the last is full. The first block is never taken as a repeat.
      repeated = first > 0 && std::equal(block.begin(), block.begin() + kLogRecordSize,
                                         records.end() - static_cast<std::ptrdiff_t>(kLogRecordsPerRead * kLogRecordSize));
    }
    if (repeated) {
      return ToolResult::Failure(kSessionFailed, "the receiver sent log records " + std::to_string(first) + ".. twice");
    }
    records.insert(records.end(), block.begin(), block.end());
  }
  // The port is released before the file is written, so a file error does not keep the receiver
  // waiting.
  session.Close();
  if (ToolResult written = WriteOutputFile(file, EncodeLogBody(records)); !written.ok()) return written;
  out = "Log body: " + std::to_string(count) + " records written to " + Quoted(file) + "\n";
  return ToolResult::Success();
}

// Everything comes from the handshake and the device information, so no record is read.
// EncodeLogHeader keeps at most 13 characters of the user name and 27 of the firmware text.
ToolResult ReadLogHeader(Session& session, const std::string& file, std::string& out) {
  if (ToolResult info = session.QueryInfo(); !info.ok()) return info;
  const DeviceSession& device = session.device();
  LogHeader header;
  header.record_count = device.info.log_record_count();
  header.serial = device.info.serial_number();
  header.user_name = device.info.user_name();
  header.format_version = device.info.format_version();
  header.firmware = device.version_text;
  session.Close();
  if (ToolResult written = WriteOutputFile(file, EncodeLogHeader(header)); !written.ok()) return written;
  out = "Log header: " + std::to_string(header.record_count) + " records on the receiver, written to " + Quoted(file) +
        "\n";
  return ToolResult::Success();
}

// min_reply is 0, so an empty reply is accepted and printed as "User name: \"\"". A reply longer
// than kMaxUserNameLength fails with kReadLength.
ToolResult ReadUserName(Session& session, std::string& out) {
  Bytes name;
  if (ToolResult read = session.Exchange({kReadUserName, 0, 0, {}, 0, kMaxUserNameLength}, &name); !read.ok()) {
    return read;
  }
  out = "User name: " + Quoted(TextOf(name)) + "\n";
  return ToolResult::Success();
}

// The name is sent as its bytes without a terminator. RunReceiverOperation has already checked it
// with IsValidUserName before connecting.
ToolResult WriteUserName(Session& session, const std::string& name, std::string& out) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  if (ToolResult sent = session.Exchange({kWriteUserName, 0, 0, bytes, 0, SIZE_MAX}, nullptr); !sent.ok()) return sent;
  out = "User name written: " + Quoted(name) + "\n";
  return ToolResult::Success();
}

// maximum picks the first history, its table entry and the 1024-byte limit; otherwise the second
// history with the 512-byte limit. The file receives the text up to its terminator, and the byte
// count printed is that text's length.
ToolResult ReadSpeeds(Session& session, bool maximum, const std::string& file, std::string& out) {
  const Transaction command = FromCommandTable(maximum ? MID_READ_SPEEDS_1 : MID_READ_SPEEDS_2);
  const std::size_t area = maximum ? kMaxSpeedsArea : kAverageSpeedsArea;
  Bytes text;
  if (ToolResult read = session.Exchange({command, 0, 0, {}, 0, area}, &text); !read.ok()) return read;
  session.Close();
  const std::string speeds = TextOf(text);
  if (ToolResult written = WriteOutputFile(file, speeds); !written.ok()) return written;
  out = std::string(maximum ? "Maximum speeds: " : "Maximum average speeds: ") + std::to_string(speeds.size()) +
        " bytes written to " + Quoted(file) + "\n";
  return ToolResult::Success();
}

ToolResult ReadSettings(Session& session, const std::string& file, std::string& out) {
  Bytes block;
  if (ToolResult read = session.Exchange({kReadSettings, 0, 0, {}, kSettingsBlock, kSettingsBlock}, &block);
      !read.ok()) {
    return read;
  }
  session.Close();
  // Exchange demanded exactly kSettingsBlock bytes, so this fixed-size span stays inside block.
  const std::span<const std::uint8_t, kSettingsBlock> settings(block.data(), kSettingsBlock);
  if (ToolResult written = WriteOutputFile(file, EncodeSettings(settings)); !written.ok()) return written;
  out = "Settings written to " + Quoted(file) + "\n";
  return ToolResult::Success();
}

// The block was read and checked by DecodeSettings before the port was opened, so a bad file never
// reaches the receiver.
ToolResult WriteSettings(Session& session, const std::array<std::uint8_t, kSettingsBlock>& block,
                         const std::string& file, std::string& out) {
  if (ToolResult sent = session.Exchange({kWriteSettings, 0, 0, block, 0, SIZE_MAX}, nullptr); !sent.ok()) return sent;
  out = "Settings from " + Quoted(file) + " written to the receiver\n";
  return ToolResult::Success();
}

ToolResult ClearSpeeds(Session& session, bool maximum, std::string& out) {
  const Transaction& command = maximum ? kClearMaxSpeeds : kClearAvgSpeeds;
  if (ToolResult cleared = session.Exchange({command, 0, 0, {}, 0, SIZE_MAX}, nullptr); !cleared.ok()) return cleared;
  out = std::string(maximum ? "Maximum-speed" : "Maximum-average-speed") + " history cleared\n";
  return ToolResult::Success();
}

// These are the operations whose FILE is an output, checked with CheckOutputPath before
// connecting. kWriteSettings reads its FILE instead and is checked by DecodeSettings.
bool WritesFile(Operation operation) {
  switch (operation) {
    case Operation::kReadLogBody:
    case Operation::kReadLogHeader:
    case Operation::kReadMaxSpeeds:
    case Operation::kReadAverageSpeeds:
    case Operation::kReadSettings: return true;
    default: return false;
  }
}
}  // namespace


// Refusals come in a fixed order, all before the port is opened: the user name, then the settings
// file, then the output path, then the port map. Only then does the session connect and the
// operation run. For example, an invalid name with an unmapped port reports kNameError.
ToolResult RunReceiverOperation(const Invocation& invocation, const PortMap& ports, std::string& out) {
  const Operation operation = invocation.operation;
  // What can be refused without a receiver is refused before the port is touched.
  if (operation == Operation::kWriteUserName && !IsValidUserName(invocation.user_name)) {
    return ToolResult::Failure(
        kNameError, Quoted(invocation.user_name) + " is no user name: at most 13 letters, digits and spaces");
  }
  // The array is declared outside the if so the decoded block lives until WriteSettings sends it.
  std::array<std::uint8_t, kSettingsBlock> settings{};
  if (operation == Operation::kWriteSettings) {
    std::string image;
    if (ToolResult read = ReadInputFile(invocation.file, image); !read.ok()) return read;
    std::string why;
    switch (DecodeSettings(image, settings, why)) {
      case SettingsCheck::kOk: break;
      case SettingsCheck::kWrongSize: return ToolResult::Failure(kFileLength, Quoted(invocation.file) + ": " + why);
      case SettingsCheck::kNotSettings:
        return ToolResult::Failure(kFormatError, Quoted(invocation.file) + " is no settings file: " + why);
    }
  }
  if (WritesFile(operation)) {
    if (ToolResult usable = CheckOutputPath(invocation.file); !usable.ok()) return usable;
  }
  // A port absent from the map is refused before connecting. The message names the map's folder
  // when one is known.
  if (DevicePathForPort(ports, invocation.port).empty()) {
    return ToolResult::Failure(kPortUnknown, "COM" + std::to_string(invocation.port) + " is not in the port map" +
                                                 (ports.folder.empty() ? std::string() : " (" + ports.folder + ")"));
  }

  Session session(ports, invocation.port);
  if (ToolResult opened = session.Open(); !opened.ok()) return opened;
  switch (operation) {
    case Operation::kReadLogBody: return ReadLogBody(session, invocation.file, out);
    case Operation::kReadLogHeader: return ReadLogHeader(session, invocation.file, out);
    case Operation::kReadUserName: return ReadUserName(session, out);
    // The firmware text comes from the handshake itself, so no further request is sent.
    case Operation::kReceiverVersion:
      out = std::string(kToolTitle) + ", receiver on " + session.port_text() + ": firmware " +
            (session.device().version_reported ? session.device().version_text : std::string("not reported")) + "\n" +
            std::string(kToolVersionText) + "\n";
      return ToolResult::Success();
    case Operation::kReadMaxSpeeds: return ReadSpeeds(session, true, invocation.file, out);
    case Operation::kReadAverageSpeeds: return ReadSpeeds(session, false, invocation.file, out);
    case Operation::kWriteUserName: return WriteUserName(session, invocation.user_name, out);
    case Operation::kReadSettings: return ReadSettings(session, invocation.file, out);
    case Operation::kWriteSettings: return WriteSettings(session, settings, invocation.file, out);
    case Operation::kClearMaxSpeeds: return ClearSpeeds(session, true, out);
    case Operation::kClearAverageSpeeds: return ClearSpeeds(session, false, out);
    default: break;
  }
  // Reached only for operations that are not receiver operations, such as a conversion or
  // kToolVersion.
  return ToolResult::Failure(kInvalidCommand, "not an operation on a receiver");
}

}  // namespace roamsync::rsx
