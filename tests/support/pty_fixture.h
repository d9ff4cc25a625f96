#pragma once
// A pseudo-terminal whose slave side the code under test opens like a serial device, and
// whose master side the test drives as the receiver would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "link/pseudo_terminal_posix.h"

namespace roamsync::testing {

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = OpenPseudoTerminal();
    ASSERT_TRUE(opened.has_value());
    pty_ = *opened;
  }
  void TearDown() override { ClosePseudoTerminal(pty_); }

  // Writes from the receiver's end, blocking until the pty has taken every byte.
  bool PeerWrite(const std::vector<std::uint8_t>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(pty_.master_fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  PseudoTerminal pty_;
};

}  // namespace roamsync::testing
