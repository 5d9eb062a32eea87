// SPDX-License-Identifier: GPL-3.0-or-later
// The event lines of --json-seq.
#include "cli/event_stream.h"

#include <cstdio>

void EventStream::Emit(const char* name, nlohmann::json fields) {
  if (!enabled_) return;
  // The event's name first, so a reader of the raw lines sees at once what each is.
  nlohmann::ordered_json event = {
      {"event", name},
      {"ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - start_)
                 .count()}};
  for (const auto& [key, value] : fields.items()) event[key] = value;
  // One write a line: the output queue passes it on whole, and a reader never sees half of one.
  const std::string line =
      event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void EventStream::OperationStarted(const std::string& operation) {
  Emit("operation started", {{"operation", operation}});
}

void EventStream::MemberStarted(const std::string& command_line) {
  Emit("member started", {{"command_line", command_line}});
}

void EventStream::MemberEnded(const std::string& command_line, std::int32_t status,
                              double duration_ms, bool stopped, bool timed_out) {
  Emit("member ended", {{"command_line", command_line},
                        {"status", status},
                        {"duration_ms", static_cast<std::int64_t>(duration_ms + 0.5)},
                        {"stopped", stopped},
                        {"timed_out", timed_out}});
}

void EventStream::StageReached(const std::string& target, const std::string& stage) {
  Emit("stage reached", {{"target", target.empty() ? nlohmann::json(nullptr) : nlohmann::json(target)},
                         {"stage", stage}});
}

void EventStream::TargetFinished(const nlohmann::json& fields) { Emit("target finished", fields); }

void EventStream::OperationEnded(const std::string& operation, int exit_status) {
  Emit("operation ended", {{"operation", operation}, {"exit_status", exit_status}});
}
