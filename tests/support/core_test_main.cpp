// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for the Qt-free libraries: GoogleTest alone, and a recorder desk that waits with
// poll(), as the command line's desk does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/desk_wait.h"

int TestDeskWaitForAny(const std::vector<WaitHandle>& handles, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(handles.size());
  for (const WaitHandle& handle : handles) fds.push_back({static_cast<int>(handle.value), POLLIN, 0});
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
  if (ready <= 0) return -1;  // time out, or a signal: callers check again
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents != 0) return static_cast<int>(i);
  }
  return -1;
}

void TestDeskPause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
