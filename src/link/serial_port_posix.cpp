#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "link/port_map.h"
#include "link/serial_port.h"
#include "link/serial_port_posix.h"

namespace roamsync {

namespace {

constexpr int kWriteStallMs = 2000;  // a peer that takes nothing for this long has gone away

speed_t SpeedConstant(std::uint32_t baud) {
  switch (baud) {
    case 50: return B50;         case 75: return B75;         case 110: return B110;
    case 134: return B134;       case 150: return B150;       case 200: return B200;
    case 300: return B300;       case 600: return B600;       case 1200: return B1200;
    case 1800: return B1800;     case 2400: return B2400;     case 4800: return B4800;
    case 9600: return B9600;     case 19200: return B19200;   case 38400: return B38400;
    case 57600: return B57600;   case 115200: return B115200; case 230400: return B230400;
    default: return B0;
  }
}

void ApplySettings(termios& tio, const PortSettings& settings) {
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  switch (settings.data_bits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  if (settings.parity == Parity::kEven) tio.c_cflag |= PARENB;
  if (settings.parity == Parity::kOdd) tio.c_cflag |= PARENB | PARODD;
  if (settings.stop_bits == 2) tio.c_cflag |= CSTOPB;
  // Every read returns within 200 ms with whatever has arrived.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 2;
  cfsetispeed(&tio, SpeedConstant(settings.baud));
  cfsetospeed(&tio, SpeedConstant(settings.baud));
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, std::optional<termios> saved) : fd_(fd), saved_(saved) {}
  ~PosixSerialPort() override { Close(); }

  std::size_t Read(std::uint8_t* buffer, std::size_t capacity, unsigned timeout_ms) override {
    if (fd_ < 0 || capacity == 0) return 0;
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(timeout_ms)) <= 0) return 0;
    if ((pfd.revents & POLLIN) == 0) {
      // Hang-up or error without data: the device is gone. Report nothing; the caller pauses.
      return 0;
    }
    const ssize_t got = read(fd_, buffer, capacity);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  bool Write(const std::uint8_t* bytes, std::size_t length) override {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < length) {
      const ssize_t put = write(fd_, bytes + done, length - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd pfd{fd_, POLLOUT, 0};
      if (poll(&pfd, 1, kWriteStallMs) <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
  }

  void Close() override {
    if (fd_ < 0) return;
    tcflush(fd_, TCIFLUSH);
    if (saved_) tcsetattr(fd_, TCSANOW, &*saved_);
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  std::optional<termios> saved_;  // settings found at open, put back at close
};

}  // namespace

std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& device_path, const PortSettings& settings,
                                             PortOpenError* error) {
  auto fail = [error](PortOpenError why) {
    if (error) *error = why;
    return std::unique_ptr<SerialPort>{};
  };
  if (device_path.empty()) return fail(PortOpenError::kNotFound);
  const int fd = open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENXIO || errno == ENODEV) return fail(PortOpenError::kNotFound);
    if (errno == EBUSY || errno == EACCES) return fail(PortOpenError::kBusy);
    return fail(PortOpenError::kFailed);
  }
  // Exclusive access: flock holds even against root, TIOCEXCL keeps out other openers.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    close(fd);
    return fail(PortOpenError::kBusy);
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return fail(PortOpenError::kFailed);
  }
  termios wanted = saved;
  ApplySettings(wanted, settings);
  if (tcsetattr(fd, TCSANOW, &wanted) != 0) {
    tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return fail(PortOpenError::kFailed);
  }
  tcflush(fd, TCIFLUSH);
  if (error) *error = PortOpenError::kNone;
  return std::make_unique<PosixSerialPort>(fd, saved);
}

std::unique_ptr<SerialPort> AdoptDescriptor(int fd) {
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return std::make_unique<PosixSerialPort>(fd, std::nullopt);
}

std::string DevicePathForPort(int port_number) {
  for (const auto& port : EnumerateSerialPorts()) {
    if (port.number == port_number) return port.device_path;
  }
  return {};
}

}  // namespace roamsync
