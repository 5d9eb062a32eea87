// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's wait for the Kernel folder's lock, bounded by --wait.
#include "cli/toolchain_turn.h"

#include <chrono>
#include <cstdio>

#include "common/log.h"

ToolchainTurn::ToolchainTurn(const std::string& kernel_path, std::optional<double> wait_seconds,
                             Desk& desk, const Log& log)
    : lock_(kernel_path, "vor-upgrade-cli"), wait_seconds_(wait_seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto give_up = [&] {
    return wait_seconds_ &&
           Clock::now() - start >= std::chrono::duration<double>(*wait_seconds_);
  };
  granted_ = TakeKernelLock(lock_, desk, log, give_up) != KernelLock::Attempt::kBusy;
}

std::string ToolchainTurn::Refusal() const {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", wait_seconds_.value_or(0));
  std::string line = KernelBusyLine(lock_.Holder());
  // The busy line ends in "; waiting.": the wait is over now.
  const std::size_t waiting = line.rfind("; waiting.");
  if (waiting != std::string::npos) line.erase(waiting);
  return line + "; gave up after " + seconds + " s (--wait)";
}
