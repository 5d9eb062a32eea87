// SPDX-License-Identifier: GPL-3.0-or-later
// The self-pipe behind SignalPipe: the handler only writes a byte (async-signal-safe).
#include "common/signal_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace {

int g_write_fd = -1;

void OnSignal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  // A full pipe already holds a pending signal: dropping this one loses nothing.
  [[maybe_unused]] ssize_t ignored = ::write(g_write_fd, &byte, 1);
  errno = saved;
}

}  // namespace

SignalPipe& SignalPipe::Install() {
  static SignalPipe pipe;
  // Again on every call: whoever set a signal back to its default meanwhile wants it handled now.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
  return pipe;
}

SignalPipe::SignalPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
  read_fd_ = ends[0];
  g_write_fd = ends[1];
}

std::optional<int> SignalPipe::Take() {
  std::optional<int> first;
  char bytes[32];
  for (;;) {
    const ssize_t size = ::read(read_fd_, bytes, sizeof bytes);
    if (size > 0) {
      if (!first) first = static_cast<unsigned char>(bytes[0]);
      continue;
    }
    if (size < 0 && errno == EINTR) continue;
    return first;
  }
}
