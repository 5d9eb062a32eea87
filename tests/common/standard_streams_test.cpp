// SPDX-License-Identifier: GPL-3.0-or-later
// A closed standard descriptor is filled with /dev/null, so the next file opened cannot take its
// number and receive error messages.
#include "common/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child: closes `closed`, runs the guard, opens a file; exit code 0 when the new file got a
// number above 2 and every standard descriptor is open, else which check failed.
int ChildOutcome(std::initializer_list<int> closed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd : closed) ::close(fd);
    EnsureStandardStreams();
    const int file = ::open("/proc/self/stat", O_RDONLY);
    if (file <= 2) ::_exit(10 + file);
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat info {};
      if (::fstat(fd, &info) != 0) ::_exit(20 + fd);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, ClosedOnesAreFilledBeforeAnythingElseIsOpened) {
  const std::initializer_list<int> cases[] = {{}, {2}, {0}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    EXPECT_EQ(ChildOutcome(closed), 0) << "closed " << closed.size();
  }
}

}  // namespace
