// SPDX-License-Identifier: GPL-3.0-or-later
// --json-seq: one JSON object per event on standard output, each a complete line written at once,
// so a script can follow an operation while it runs. The events and their fields are listed in
// docs/cli.md; add fields, never change one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class EventStream {
 public:
  explicit EventStream(bool enabled) : enabled_(enabled) {}

  bool enabled() const { return enabled_; }

  void OperationStarted(const std::string& operation);
  void MemberStarted(const std::string& command_line);
  void MemberEnded(const std::string& command_line, std::int32_t status, double duration_ms,
                   bool stopped, bool timed_out);
  void StageReached(const std::string& target, const std::string& stage);
  // `fields` are the target's row of the final document (result, stage, versions, reason, ...).
  void TargetFinished(const nlohmann::json& fields);
  void OperationEnded(const std::string& operation, int exit_status);

 private:
  // Writes {"event": name, "ms": since start, ...fields} as one line.
  void Emit(const char* name, nlohmann::json fields);

  bool enabled_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
