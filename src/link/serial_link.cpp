#include "link/serial_link.h"

#include <chrono>

#include "link/clock.h"

namespace roamsync {

namespace {
constexpr unsigned kFullRingPauseMs = 2;  // how often a reader facing a full ring looks again
constexpr unsigned kJoinPollMs = 5;       // how often Close looks whether the reader has stopped
}

std::unique_ptr<SerialLink> SerialLink::Open(const std::string& device_path, std::string_view definition,
                                             PortOpenError* error, ExclusiveUse exclusive) {
  const auto settings = ParsePortDefinition(definition);
  if (!settings) {
    if (error) *error = PortOpenError::kBadDefinition;
    return nullptr;
  }
  auto port = OpenSerialDevice(device_path, *settings, error, exclusive);
  if (!port) return nullptr;
  return Attach(std::move(port));
}

std::unique_ptr<SerialLink> SerialLink::Attach(std::unique_ptr<SerialPort> port) {
  if (!port) return nullptr;
  // The link is complete before the reader starts, so the thread never sees half a link.
  std::unique_ptr<SerialLink> link(new SerialLink(std::move(port)));
  link->reader_ = std::thread(&SerialLink::ReaderLoop, link.get());
  return link;
}

SerialLink::SerialLink(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

SerialLink::~SerialLink() { Close(NoWaiting()); }

void SerialLink::ReaderLoop() {
  struct Finished {
    std::atomic<bool>& flag;
    ~Finished() { flag.store(true, std::memory_order_release); }
  } finished{reader_finished_};
  while (!stop_.load(std::memory_order_acquire)) {
    // Never take more from the port than the ring can hold: unread bytes are not overwritten,
    // the rest waits in the driver (and, through it, holds back the sender).
    std::size_t room = ring_.FreeSpace();
    if (room == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kFullRingPauseMs));
      continue;
    }
    if (room > kChunkSize - 2) room = kChunkSize - 2;
    const PortRead got = port_->Read(chunk_.data(), room, kReadWaitMs);
    if (got.count > 0) ring_.Put(chunk_.data(), got.count);
    if (got.device_gone) {
      // Unplugged or hung up: nothing more will come. Tell the waiting side at once instead of
      // letting it time out again and again.
      ring_.MarkSourceLost();
      return;
    }
    if (got.count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePauseMs));
  }
}

bool SerialLink::Write(const std::uint8_t* bytes, std::size_t length) {
  if (!port_) return false;
  std::lock_guard lock(write_mutex_);
  return port_->Write(bytes, length);
}

void SerialLink::Close(Waiting& waiting) {
  // The settling pauses are for a receiver that is still there; a vanished one needs none, and
  // the person who pulled the cable should hear about it at once.
  CloseWithPauses(!ring_.SourceLost(), waiting);
}

void SerialLink::CloseAtOnce() { CloseWithPauses(false, NoWaiting()); }

void SerialLink::CloseWithPauses(bool settle, Waiting& waiting) {
  if (!port_) return;
  stop_.store(true, std::memory_order_release);
  // The reader may be inside a port read of up to kReadWaitMs: wait for it without going
  // quiet for that long.
  while (reader_.joinable() && !reader_finished_.load(std::memory_order_acquire)) {
    DelayMs(kJoinPollMs);
    waiting.Idle();
  }
  if (reader_.joinable()) reader_.join();
  DelayMs(0);
  if (settle) PauseMs(waiting, kClosePauseMs);
  port_->Close();
  if (settle) PauseMs(waiting, kClosePauseMs);
  std::lock_guard lock(write_mutex_);
  port_.reset();
}

}  // namespace roamsync
