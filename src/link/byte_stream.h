#pragma once
// The two ends the frame layer needs: somewhere to take received bytes from, somewhere to write.
#include <cstddef>
#include <cstdint>

namespace roamsync {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next received byte as 0..255, or -1 when none is waiting. Never blocks.
  virtual int GetByte() = 0;
  // Returns when a byte is waiting, when the source is lost, or after at most timeout_ms,
  // whichever comes first.
  virtual void WaitForBytes(unsigned timeout_ms) = 0;
  // True once the device behind the source has gone (unplugged, hung up) and every byte it
  // delivered before has been taken: nothing more will ever arrive.
  virtual bool Lost() const { return false; }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // True only when the whole block was written.
  virtual bool Write(const std::uint8_t* bytes, std::size_t length) = 0;
};

}  // namespace roamsync
