// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP turned into bytes on a pipe, so that the waiting loop (not the signal
// handler) stops a running member and ends the program.
#pragma once

#include <optional>

class SignalPipe {
 public:
  // Installs the handlers once; later calls return the same pipe.
  static SignalPipe& Install();

  // Readable while a signal is pending.
  int fd() const { return read_fd_; }
  // Takes every pending signal without blocking; the first one's number, or nullopt for none.
  std::optional<int> Take();

 private:
  SignalPipe();
  int read_fd_ = -1;
};
