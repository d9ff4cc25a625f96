#pragma once
// An open serial port with its reader thread and receive ring: the byte pipe to the receiver.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "link/byte_stream.h"
#include "link/receive_ring.h"
#include "link/serial_port.h"
#include "link/waiting.h"

namespace roamsync {

class SerialLink final : public ByteSource, public ByteSink {
 public:
  static constexpr std::size_t kChunkSize = 0x8000;
  static constexpr unsigned kReadWaitMs = 200;   // longest single wait of the reader on the port
  static constexpr unsigned kIdlePauseMs = 20;   // reader pause after a read that brought nothing
  static constexpr unsigned kClosePauseMs = 250;  // each of the two settling pauses of Close

  // Opens a device path with the definition string ("115200,N,8,1"). Returns null when the
  // definition is bad or the device cannot be opened; *error then says which.
  static std::unique_ptr<SerialLink> Open(const std::string& device_path, std::string_view definition,
                                          PortOpenError* error = nullptr,
                                          ExclusiveUse exclusive = ExclusiveUse::kUnlessPseudoTerminal);
  // Runs a link over a port that is already open and configured (the simulator's pty master).
  static std::unique_ptr<SerialLink> Attach(std::unique_ptr<SerialPort> port);

  ~SerialLink() override;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Stops the reader, pauses twice for 250 ms around restoring and closing the port (not when
  // the device has gone), calling waiting's Idle throughout. Safe to call more than once;
  // afterwards Write returns false and GetByte only drains the ring.
  void Close(Waiting& waiting = NoWaiting());
  // Closes at once, without the settling pauses: for the side that goes away (a simulated
  // receiver being unplugged).
  void CloseAtOnce();
  bool IsOpen() const { return port_ != nullptr; }

  // Writes the block in one piece; false at once when the link is closed.
  bool Write(const std::uint8_t* bytes, std::size_t length) override;
  int GetByte() override { return ring_.GetByte(); }
  void WaitForBytes(unsigned timeout_ms) override { ring_.WaitForBytes(timeout_ms); }
  // The device has gone (unplugged, hung up) and every byte it sent has been taken.
  bool Lost() const override { return ring_.Lost(); }
  // Discards everything received and not yet taken.
  void Clear() { ring_.Clear(); }

  std::size_t Available() const { return ring_.Available(); }
  std::uint32_t RingWriteIndex() const { return ring_.WriteIndex(); }

 private:
  explicit SerialLink(std::unique_ptr<SerialPort> port);
  void CloseWithPauses(bool settle, Waiting& waiting);
  void ReaderLoop();  // the body of the reader thread

  ReceiveRing ring_;
  std::array<std::uint8_t, kChunkSize> chunk_{};
  std::unique_ptr<SerialPort> port_;
  std::mutex write_mutex_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reader_finished_{false};
  std::thread reader_;
};

}  // namespace roamsync
