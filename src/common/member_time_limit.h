// SPDX-License-Identifier: GPL-3.0-or-later
// A time limit for each toolchain member, kept by a desk: the desk's waits are shortened to the
// running member's deadline, and a member still running then is stopped as Stop stops it (no
// question: the limit was chosen in advance). Off unless a limit is set.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/desk.h"

class MemberTimeLimit {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit MemberTimeLimit(Clock clock = [] { return std::chrono::steady_clock::now(); })
      : clock_(std::move(clock)) {}

  // No limit (the default) or one for every member from now on.
  void SetLimit(std::optional<std::chrono::milliseconds> limit) { limit_ = limit; }
  const std::optional<std::chrono::milliseconds>& limit() const { return limit_; }

  void Started(MemberControl& control);
  // The timeout for a wait of `timeout_ms` (-1: none): at most until the running member's deadline.
  int Clip(int timeout_ms) const;
  // After a wait: stops the running member once its deadline has passed. True only for the call
  // that stopped it.
  bool Check();
  // The member ended; whether its time ran out is kept until the next one starts.
  void Ended();
  bool TimedOut() const { return timed_out_; }

 private:
  Clock clock_;
  std::optional<std::chrono::milliseconds> limit_;
  MemberControl* running_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  bool timed_out_ = false;
};

// The line that says a member was stopped by the limit, e.g. "program_flash.bat ran longer than
// the member time limit of 30 s and was stopped".
std::string TimeLimitText(const std::string& command_line, std::chrono::milliseconds limit);
