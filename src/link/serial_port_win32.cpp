// Win32 serial device. Kept compiling in principle; Linux is what runs and is tested.
#include <windows.h>

#include "link/serial_port.h"

namespace roamsync {

namespace {

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort(HANDLE handle, COMMTIMEOUTS saved) : handle_(handle), saved_(saved) {}
  ~Win32SerialPort() override { Close(); }

  PortRead Read(std::uint8_t* buffer, std::size_t capacity, unsigned /*timeout_ms*/) override {
    // The link time-outs set at open make ReadFile return within 200 ms.
    if (handle_ == INVALID_HANDLE_VALUE) return {};
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
      // A USB port that was pulled out fails every read from then on.
      const DWORD why = GetLastError();
      return {0, why == ERROR_BAD_COMMAND || why == ERROR_DEVICE_NOT_CONNECTED || why == ERROR_ACCESS_DENIED ||
                     why == ERROR_OPERATION_ABORTED || why == ERROR_GEN_FAILURE};
    }
    return {got, false};
  }

  bool Write(const std::uint8_t* bytes, std::size_t length) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    return WriteFile(handle_, bytes, static_cast<DWORD>(length), &put, nullptr) && put == length;
  }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    PurgeComm(handle_, PURGE_RXABORT);
    SetCommTimeouts(handle_, &saved_);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
  COMMTIMEOUTS saved_;
};

}  // namespace

std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& device_path, const PortSettings& settings,
                                             PortOpenError* error, ExclusiveUse) {
  // No sharing: Windows itself keeps every other program out, and lets go when we end.
  HANDLE handle = CreateFileA(device_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Windows says "access denied" for a port that another program holds.
    if (error) *error = GetLastError() == ERROR_ACCESS_DENIED ? PortOpenError::kBusy : PortOpenError::kNotFound;
    return nullptr;
  }
  COMMTIMEOUTS saved{};
  GetCommTimeouts(handle, &saved);
  COMMTIMEOUTS link{};
  link.ReadTotalTimeoutConstant = 200;
  SetCommTimeouts(handle, &link);
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  GetCommState(handle, &dcb);
  dcb.BaudRate = settings.baud;
  dcb.ByteSize = settings.data_bits;
  dcb.Parity = settings.parity == Parity::kEven ? EVENPARITY : settings.parity == Parity::kOdd ? ODDPARITY : NOPARITY;
  dcb.StopBits = settings.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  SetCommState(handle, &dcb);
  if (error) *error = PortOpenError::kNone;
  return std::make_unique<Win32SerialPort>(handle, saved);
}

}  // namespace roamsync
