// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP turned into bytes on a pipe, so that the waiting loop (not the signal
// handler) stops a running member and ends the program. The command line polls it; the window
// wraps it in a socket notifier.
#pragma once

#include <optional>

class SignalPipe {
 public:
  // Makes the pipe once and installs the handlers (again on later calls). Throws std::runtime_error when
  // the pipe cannot be made (the signals then keep their defaults).
  static SignalPipe& Install();

  // Readable while a signal is pending.
  int fd() const { return read_fd_; }
  // Takes every pending signal without blocking; the first one's number, or nullopt for none.
  std::optional<int> Take();

 private:
  SignalPipe();
  int read_fd_ = -1;
};
