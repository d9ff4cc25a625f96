#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "link/clock.h"
#include "link/frame_receiver.h"
#include "link/port_map.h"
#include "link/serial_link.h"
#include "support/pty_fixture.h"

namespace roamsync {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::PtyTest;

// Takes count bytes from the link, waiting for them up to limit_ms in all.
Bytes Take(SerialLink& link, std::size_t count, unsigned limit_ms = 5000) {
  Bytes got;
  const unsigned start = ClockMs();
  while (got.size() < count && ClockMs() - start < limit_ms) {
    const int b = link.GetByte();
    if (b < 0) {
      link.WaitForBytes(20);
    } else {
      got.push_back(static_cast<std::uint8_t>(b));
    }
  }
  return got;
}

Bytes Pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

class SerialLinkPty : public PtyTest {};

TEST_F(SerialLinkPty, BytesArriveInOrderAndClearDiscardsStaleOnes) {
  auto link = SerialLink::Open(pty_.slave_path, "115200,N,8,1");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetByte(), -1);
  ASSERT_TRUE(PeerWrite({0x11, 0x22, 0x33}));
  EXPECT_EQ(Take(*link, 3), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(link->GetByte(), -1);

  ASSERT_TRUE(PeerWrite({0x44, 0x55}));
  while (link->Available() < 2) link->WaitForBytes(20);
  link->Clear();
  EXPECT_EQ(link->GetByte(), -1);

  const Bytes out = {0xA0, 0xA2, 0x01};
  ASSERT_TRUE(link->Write(out.data(), out.size()));
  Bytes echoed(3);
  ASSERT_EQ(read(pty_.master_fd, echoed.data(), 3), 3);
  EXPECT_EQ(echoed, out);
}

TEST_F(SerialLinkPty, FullRingHoldsBackTheSenderAndLosesNothing) {
  auto link = SerialLink::Open(pty_.slave_path, "115200,N,8,1");
  ASSERT_NE(link, nullptr);
  const Bytes sent = Pattern(40000);
  auto writer = std::async(std::launch::async, [&] { return PeerWrite(sent); });

  // Nobody reads: the reader fills the ring to its capacity and then waits.
  const unsigned start = ClockMs();
  while (link->Available() < ReceiveRing::kCapacity && ClockMs() - start < 5000) DelayMs(10);
  DelayMs(300);
  EXPECT_EQ(link->Available(), ReceiveRing::kCapacity);

  const Bytes got = Take(*link, sent.size());
  EXPECT_TRUE(writer.get());
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_EQ(got, sent) << "every byte in order, across the wrap of the ring";
  EXPECT_EQ(link->RingWriteIndex(), sent.size() % ReceiveRing::kSize);
}

TEST_F(SerialLinkPty, CloseRestoresTheTerminalSettingsFoundAtOpen) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.slave_fd, &before), 0);
  before.c_lflag |= ICANON | ECHO;
  cfsetispeed(&before, B9600);
  cfsetospeed(&before, B9600);
  ASSERT_EQ(tcsetattr(pty_.slave_fd, TCSANOW, &before), 0);

  // A pty keeps 8 data bits and no parity whatever it is told, so only speed and timing show.
  auto link = SerialLink::Open(pty_.slave_path, "115200,N,8,1");
  ASSERT_NE(link, nullptr);
  termios open{};
  ASSERT_EQ(tcgetattr(pty_.slave_fd, &open), 0);
  EXPECT_EQ(open.c_lflag & (ICANON | ECHO), 0u) << "raw while open";
  EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B115200));
  EXPECT_EQ(open.c_cc[VMIN], 0);
  EXPECT_EQ(open.c_cc[VTIME], 2);

  const unsigned start = ClockMs();
  link->Close();
  EXPECT_GE(ClockMs() - start, 2 * SerialLink::kClosePauseMs) << "both settling pauses are taken";
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.slave_fd, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));

  const Bytes byte = {1};
  EXPECT_FALSE(link->Write(byte.data(), 1)) << "a closed link refuses writes";
}

TEST_F(SerialLinkPty, OpenFailuresSayWhy) {
  PortOpenError why = PortOpenError::kNone;
  EXPECT_EQ(SerialLink::Open(pty_.slave_path, "115200,N,8", &why), nullptr);
  EXPECT_EQ(why, PortOpenError::kBadDefinition);
  EXPECT_EQ(SerialLink::Open("/dev/roamsync-no-such-port", "115200,N,8,1", &why), nullptr);
  EXPECT_EQ(why, PortOpenError::kNotFound);
  const std::string plain_file = std::filesystem::temp_directory_path() / ("roamsync-plain-" + std::to_string(getpid()));
  { std::ofstream(plain_file) << "not a port"; }
  for (const std::string& path : {std::string("/dev/null"), std::string("/dev/random"), std::string("/dev/ptmx"),
                                   plain_file, std::string("/tmp")}) {
    why = PortOpenError::kNone;
    EXPECT_EQ(SerialLink::Open(path, "115200,N,8,1", &why), nullptr) << path;
    EXPECT_EQ(why, PortOpenError::kNotSerial) << path;
  }
  std::filesystem::remove(plain_file);

  auto holder = SerialLink::Open(pty_.slave_path, "115200,N,8,1");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(SerialLink::Open(pty_.slave_path, "115200,N,8,1", &why), nullptr) << "exclusive access";
  EXPECT_EQ(why, PortOpenError::kBusy);
}

TEST_F(SerialLinkPty, PortNumberResolvesThroughThePortMapFolder) {
  const auto folder = std::filesystem::temp_directory_path() / ("roamsync-ports-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(pty_.slave_path, folder / "COM12");
  const PortMap map{folder.string(), ""};

  auto link = SerialLink::Open(DevicePathForPort(map, 12), "115200,N,8,1");
  PortOpenError why = PortOpenError::kNone;
  auto missing = SerialLink::Open(DevicePathForPort(map, 13), "115200,N,8,1", &why);
  std::filesystem::remove_all(folder);

  ASSERT_NE(link, nullptr) << "COM12 is a two-digit port like any other";
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(why, PortOpenError::kNotFound);
  ASSERT_TRUE(PeerWrite({0x5A}));
  EXPECT_EQ(Take(*link, 1), Bytes{0x5A});
}

TEST_F(SerialLinkPty, UnpluggedPeerIsNoticedAtOnceAndEndsEveryWait) {
  auto link = SerialLink::Open(pty_.slave_path, "115200,N,8,1");
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(PeerWrite(Pattern(1000)));
  EXPECT_EQ(Take(*link, 500).size(), 500u);
  ClosePseudoTerminal(pty_);  // unplugged, with 500 bytes still unread on our side

  // What arrived before the unplug can still be taken; then the link says it is lost, and a
  // wait for a reply ends at once instead of running into its time-out again and again.
  const unsigned start = ClockMs();
  std::size_t drained = 0;
  while (!link->Lost() && ClockMs() - start < 5000) {
    if (link->GetByte() >= 0) {
      ++drained;
    } else {
      link->WaitForBytes(20);
    }
  }
  EXPECT_TRUE(link->Lost());
  EXPECT_EQ(drained, 500u);
  FrameReceiver rx;
  const unsigned waited_from = ClockMs();
  EXPECT_EQ(rx.WaitForReply(*link, 0x03, 6000), kReplyLinkLost);
  EXPECT_LT(ClockMs() - waited_from, 1000u);
  const Bytes byte = {1};
  EXPECT_FALSE(link->Write(byte.data(), 1)) << "writing to a vanished port fails";

  auto closing = std::async(std::launch::async, [&] { link->Close(); });
  EXPECT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "Close does not hang";
}

TEST_F(SerialLinkPty, ExclusiveModeEndsWithTheLink) {
  // Exclusive mode set by one opener of a pty whose other side stays open would keep every
  // later ordinary user out. When it is used, every way out clears it. The test reads the flag
  // through a descriptor of its own.
  int excl = -1;
  for (const bool close_explicitly : {true, false}) {
    auto link = SerialLink::Open(pty_.slave_path, "115200,N,8,1", nullptr, ExclusiveUse::kAlways);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(ioctl(pty_.slave_fd, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1) << "exclusive while open";
    if (close_explicitly) link->Close();
    link.reset();  // the destructor is the other way out
    ASSERT_EQ(ioctl(pty_.slave_fd, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0) << (close_explicitly ? "after Close" : "after destruction");
  }
}

TEST_F(SerialLinkPty, APseudoTerminalIsKeptByTheLockAloneWhichEndsWithItsHolder) {
  // A program killed while it holds the port cannot clear anything; on a pty its exclusive
  // mode would stay. So a pty is held by the lock only, which the system drops with the holder.
  auto link = SerialLink::Open(pty_.slave_path, "115200,N,8,1");
  ASSERT_NE(link, nullptr);
  int excl = -1;
  ASSERT_EQ(ioctl(pty_.slave_fd, TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0);
  PortOpenError why = PortOpenError::kNone;
  EXPECT_EQ(SerialLink::Open(pty_.slave_path, "115200,N,8,1", &why), nullptr) << "still one program at a time";
  EXPECT_EQ(why, PortOpenError::kBusy);
  link.reset();

  const pid_t holder = fork();
  if (holder == 0) {
    auto held = SerialLink::Open(pty_.slave_path, "115200,N,8,1");
    raise(SIGKILL);  // no destructor, no close: as a crash or kill -9 ends a program
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(SerialLink::Open(pty_.slave_path, "115200,N,8,1"), nullptr) << "free again once its holder is gone";
}

}  // namespace
}  // namespace roamsync
