// SPDX-License-Identifier: GPL-3.0-or-later
// The member time limit's deadline, clipped waits and stop.
#include "common/member_time_limit.h"

#include <algorithm>

void MemberTimeLimit::Started(MemberControl& control) {
  running_ = &control;
  timed_out_ = false;
  if (limit_) deadline_ = clock_() + *limit_;
}

int MemberTimeLimit::Clip(int timeout_ms) const {
  if (!limit_ || !running_ || timed_out_) return timeout_ms;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_());
  // Rounded up, so a wait never wakes just before the deadline and spins.
  const long long left_ms = std::max<long long>(0, left.count() + (left.count() >= 0 ? 1 : 0));
  const int clipped = static_cast<int>(std::min<long long>(left_ms, 24LL * 3600 * 1000));
  return timeout_ms < 0 ? clipped : std::min(timeout_ms, clipped);
}

bool MemberTimeLimit::Check() {
  if (!limit_ || !running_ || timed_out_ || clock_() < deadline_) return false;
  // Stopped by the user before its time ran out: that stop stands, the limit has nothing to do.
  if (running_->Stopping()) return false;
  timed_out_ = true;
  running_->Stop();
  return true;
}

void MemberTimeLimit::Ended() { running_ = nullptr; }

std::string TimeLimitText(const std::string& command_line, std::chrono::milliseconds limit) {
  // The member's name: the program of the command line, without its folder or quotes.
  std::string program = command_line;
  if (!program.empty() && program.front() == '"') {
    const std::size_t close = program.find('"', 1);
    program = program.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    program = program.substr(0, program.find(' '));
  }
  const std::size_t slash = program.find_last_of("/\\");
  if (slash != std::string::npos) program.erase(0, slash + 1);
  // Written without the C library's locale: a decimal comma would be wrong here.
  const long long ms = limit.count();
  std::string figure = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    figure += "." + fraction;
  }
  return program + " ran longer than the member time limit of " + figure + " s and was stopped";
}
