#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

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

// Exclusive mode belongs to the terminal, not to our descriptor: on a pty whose other side stays
// open it outlives close(), and every later open by an ordinary user fails with EBUSY. So it is
// cleared on every way out, before the descriptor goes.
void ReleaseAndClose(int fd, bool exclusive) {
  if (exclusive) ioctl(fd, TIOCNXCL);
  flock(fd, LOCK_UN);
  close(fd);
}

// The slave side of a Unix 98 pseudo-terminal (/dev/pts/N): character majors 136 to 143.
bool IsPseudoTerminal(int fd) {
  constexpr unsigned kFirstPtyMajor = 136, kPtyMajors = 8;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  const unsigned device_major = major(status.st_rdev);
  return device_major >= kFirstPtyMajor && device_major < kFirstPtyMajor + kPtyMajors;
}

// /dev/ptmx hands out a new pseudo-terminal master at every open: a terminal, but never a port.
bool IsPseudoTerminalMaster(int fd) {
  constexpr unsigned kTtyAuxMajor = 5, kPtmxMinor = 2;
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && major(status.st_rdev) == kTtyAuxMajor &&
         minor(status.st_rdev) == kPtmxMinor;
}

PortOpenError OpenErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: case ENXIO: case ENODEV: case ENOTDIR: return PortOpenError::kNotFound;
    case EBUSY: return PortOpenError::kBusy;
    case EACCES: case EPERM: return PortOpenError::kPermission;
    case EISDIR: case ENOTTY: return PortOpenError::kNotSerial;
    default: return PortOpenError::kFailed;
  }
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, std::optional<termios> saved, bool exclusive) : fd_(fd), saved_(saved), exclusive_(exclusive) {}
  ~PosixSerialPort() override { Close(); }

  PortRead Read(std::uint8_t* buffer, std::size_t capacity, unsigned timeout_ms) override {
    if (fd_ < 0 || gone_) return {0, gone_};
    if (capacity == 0) return {};
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(timeout_ms));
    if (ready < 0) return {0, errno != EINTR && Gone()};
    if (ready == 0) return {};
    if ((pfd.revents & POLLIN) == 0) {
      // Hang-up, error or a closed descriptor without data: the device has gone.
      return {0, Gone()};
    }
    const ssize_t got = read(fd_, buffer, capacity);
    if (got > 0) return {static_cast<std::size_t>(got), false};
    // Readable yet nothing to read is how a terminal reports a hang-up; EIO, ENXIO and ENODEV
    // are how a vanished USB device or a closed pty master show up.
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return {0, Gone()};
    return {};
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
    ReleaseAndClose(fd_, exclusive_);
    fd_ = -1;
  }

 private:
  bool Gone() {
    gone_ = true;
    return true;
  }

  int fd_;
  std::optional<termios> saved_;  // settings found at open, put back at close
  bool exclusive_;                // TIOCEXCL was set by us and must be cleared again
  bool gone_ = false;
};

}  // namespace

std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& device_path, const PortSettings& settings,
                                             PortOpenError* error, ExclusiveUse exclusive) {
  auto fail = [error](PortOpenError why) {
    if (error) *error = why;
    return std::unique_ptr<SerialPort>{};
  };
  if (device_path.empty()) return fail(PortOpenError::kNotFound);
  const int fd = open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(OpenErrorFromErrno(errno));
  // Exclusive access: flock holds even against root and ends with its holder; TIOCEXCL keeps out
  // openers that do not look at the lock (see ExclusiveUse for why not on a pty).
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return fail(PortOpenError::kBusy);
  }
  const bool exclusive_mode = exclusive == ExclusiveUse::kAlways || !IsPseudoTerminal(fd);
  // A terminal always takes TIOCEXCL; anything else refuses it (ENOTTY, or EINVAL for /dev/random).
  if (IsPseudoTerminalMaster(fd) || (exclusive_mode && ioctl(fd, TIOCEXCL) != 0)) {
    ReleaseAndClose(fd, false);
    return fail(PortOpenError::kNotSerial);
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    const int why = errno;
    ReleaseAndClose(fd, exclusive_mode);
    return fail(why == ENOTTY ? PortOpenError::kNotSerial : PortOpenError::kFailed);
  }
  termios wanted = saved;
  ApplySettings(wanted, settings);
  if (tcsetattr(fd, TCSANOW, &wanted) != 0) {
    tcsetattr(fd, TCSANOW, &saved);
    ReleaseAndClose(fd, exclusive_mode);
    return fail(PortOpenError::kFailed);
  }
  tcflush(fd, TCIFLUSH);
  if (error) *error = PortOpenError::kNone;
  return std::make_unique<PosixSerialPort>(fd, saved, exclusive_mode);
}

std::unique_ptr<SerialPort> AdoptDescriptor(int fd) {
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return std::make_unique<PosixSerialPort>(fd, std::nullopt, false);
}

}  // namespace roamsync
