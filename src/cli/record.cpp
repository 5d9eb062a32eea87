// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON document of an invocation.
#include "cli/record.h"

#include "cli/terminal_desk.h"
#include "common/kit.h"
#include "diag/figure_text.h"

// An empty text becomes JSON null, so the document says "not known" rather than giving an empty
// string; a home folder not yet known appears as null.
nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// Whatever FigureNumber cannot turn into a value becomes null; otherwise the parsed double is the
// number in the document.
nlohmann::json FigureJson(const std::string& text) {
  const std::optional<double> value = FigureNumber(text);
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Takes the three list sizes at this moment. Passing them to DeskSince later yields only the
// entries added after this call.
DeskMarks DeskMarks::Now(const TerminalDesk& desk) {
  return {desk.messages().size(), desk.log_lines().size(), desk.members().size()};
}

nlohmann::json MemberRunJson(const TerminalDesk::MemberRun& run) {
  return {{"command_line", run.command_line},
          {"status", run.status ? nlohmann::json(*run.status) : nullptr},
          {"duration_ms", static_cast<std::int64_t>(run.duration_ms + 0.5)},
          {"stopped", run.stopped},
          {"timed_out", run.timed_out}};
}

DeskJson DeskSince(const TerminalDesk& desk, const DeskMarks& from) {
  // The three fields start as empty arrays so that a range with no new entries gives [] in the
  // document. A default nlohmann::json would stay null.
  DeskJson part{nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array()};
  for (std::size_t i = from.messages; i < desk.messages().size(); ++i) {
    const TerminalDesk::Message& message = desk.messages()[i];
    part.messages.push_back(
        {{"kind", message.kind},
         {"caption", message.caption},
         {"text", message.text},
         {"answer", message.answer ? nlohmann::json(*message.answer) : nullptr}});
  }
  for (std::size_t i = from.log_lines; i < desk.log_lines().size(); ++i) {
    part.log.push_back(desk.log_lines()[i]);
  }
  for (std::size_t i = from.members; i < desk.members().size(); ++i) {
    part.members.push_back(MemberRunJson(desk.members()[i]));
  }
  return part;
}

nlohmann::json RecordDocument(const InvocationRecord& record, const TerminalDesk& desk) {
  // Marks that are all zero make DeskSince return the desk's whole lists. They are moved into the
  // document below.
  DeskJson all = DeskSince(desk, DeskMarks{});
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
      {"messages", std::move(all.messages)},
      {"log", std::move(all.log)},
      {"members", std::move(all.members)},
  };
}
