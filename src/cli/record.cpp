// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON document of an invocation.
#include "cli/record.h"

#include "cli/terminal_desk.h"
#include "common/kit.h"
#include "diag/figure_text.h"

nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json FigureJson(const std::string& text) {
  const std::optional<double> value = FigureNumber(text);
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json RecordDocument(const InvocationRecord& record, const TerminalDesk& desk) {
  nlohmann::json messages = nlohmann::json::array();
  for (const TerminalDesk::Message& message : desk.messages()) {
    messages.push_back({{"kind", message.kind},
                        {"caption", message.caption},
                        {"text", message.text},
                        {"answer", message.answer ? nlohmann::json(*message.answer) : nullptr}});
  }
  nlohmann::json members = nlohmann::json::array();
  for (const TerminalDesk::MemberRun& run : desk.members()) {
    members.push_back({{"command_line", run.command_line},
                       {"status", run.status ? nlohmann::json(*run.status) : nullptr},
                       {"duration_ms", static_cast<std::int64_t>(run.duration_ms + 0.5)},
                       {"stopped", run.stopped},
                       {"timed_out", run.timed_out}});
  }
  return {
      {"schema", kRecordSchema},
      {"program", "vor-upgrade-cli"},
      {"version", std::string(kUtilityVersion)},
      {"operation", record.operation},
      {"home", TextOrNull(record.home)},
      {"interface", TextOrNull(record.interface)},
      {"ip", TextOrNull(record.ip)},
      {"targets", {{"a", record.a_targets}, {"b", record.b_targets}}},
      {"ok", record.exit_status == 0},
      {"exit_status", record.exit_status},
      {"interrupted", record.interrupted},
      {"error", TextOrNull(record.error)},
      {"result", record.result},
      {"messages", messages},
      {"log", desk.log_lines()},
      {"members", members},
  };
}
