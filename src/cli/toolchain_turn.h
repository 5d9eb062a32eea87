// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's turn at the Kernel folder: the folder's lock, taken before the first member
// and held until the invocation ends, waiting (signals still handled) while another instance has it.
#pragma once

#include <optional>
#include <string>

#include "toolchain/kernel_lock.h"

class Desk;
class Log;

class ToolchainTurn {
 public:
  // Waits for the lock of `kernel_path` at most `wait_seconds` (none: until it is free). A lock
  // file that cannot be had at all serialises nothing and is no reason to refuse the work.
  ToolchainTurn(const std::string& kernel_path, std::optional<double> wait_seconds, Desk& desk,
                const Log& log);

  // False when the wait ran out; Refusal() is then the line to end with.
  bool Granted() const { return granted_; }
  std::string Refusal() const;

 private:
  KernelLock lock_;
  std::optional<double> wait_seconds_;
  bool granted_ = false;
};
