// SPDX-License-Identifier: GPL-3.0-or-later
// CSV, JSON and table forms of history records, and the command line's history request.
#include "history/export.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "history/bridges.h"
#include "history/csv_cells.h"
#include "history/filter.h"

namespace {

// The scalar fields in column order, shared by CSV and JSON.
std::vector<std::pair<std::string, std::string>> Scalars(const OperationEntry& e) {
  // The order of these pairs sets both the CSV column order and the JSON key order. The id is text
  // here; HistoryJsonArray overwrites it with a number.
  return {
      {"id", std::to_string(e.id)},
      {"started_at", e.started_at},
      {"ended_at", e.ended_at},
      {"front_end", e.front_end},
      {"operation", e.operation},
      {"interface_name", e.interface_name},
      {"interface_ip", e.interface_ip},
      {"a_mac", e.a_mac},
      {"b_mac", e.b_mac},
      {"outcome", std::string(RecordOutcomeName(e.outcome))},
      {"version_before", e.version_before},
      {"version_after", e.version_after},
      {"hardware", e.hardware},
      {"snr", e.snr},
      {"per", e.per},
      {"pe", e.pe},
      {"stage", e.stage},
  };
}

// Inside the members and log fields a line break or tab would be read as a separator.
std::string Escape(const std::string& text) {
  // The backslash is doubled first, so an escaped form cannot be confused with literal text. A
  // real line break becomes backslash-n, while a literal backslash followed by n becomes two
  // backslashes and n.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Runs are joined by real line breaks and fields by tabs. A missing status or duration leaves its
// field empty. A run with status 0 lasting 1500 ms gives "<start>\t0\t1500\t<command>\t<output>".
// No members gives an empty field.
std::string MembersField(const std::vector<MemberRun>& members) {
  std::string field;
  for (const MemberRun& run : members) {
    // The break goes only between runs, so the field never ends in one.
    if (!field.empty()) field += '\n';
    field += Escape(run.started_at) + '\t' +
             (run.exit_status ? std::to_string(*run.exit_status) : std::string()) + '\t' +
             (run.duration_ms ? std::to_string(*run.duration_ms) : std::string()) + '\t' +
             Escape(run.command_line) + '\t' + Escape(run.output);
  }
  return field;
}

// Same layout as MembersField: one "<time>\t<text>" line per log line, with breaks only between
// lines.
std::string LogField(const std::vector<LogLine>& log) {
  std::string field;
  for (const LogLine& line : log) {
    if (!field.empty()) field += '\n';
    field += Escape(line.at) + '\t' + Escape(line.text);
  }
  return field;
}

// Unlike the bridges' Pad, text at or over the width is returned unchanged, with no separating
// space.
std::string Pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

// The names come from Scalars on a default entry, so the header follows the same order as every
// row's scalars. "members" and "log" come last, as HistoryCsv writes them. Built once, on the
// first call.
const std::vector<std::string>& HistoryCsvColumns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names;
    for (const auto& [name, value] : Scalars(OperationEntry{})) names.push_back(name);
    names.push_back("members");
    names.push_back("log");
    return names;
  }();
  return columns;
}

std::string HistoryCsv(const std::vector<OperationEntry>& entries) {
  std::string out = CsvHeader(HistoryCsvColumns());
  for (const OperationEntry& entry : entries) {
    std::string line;
    // Every scalar is followed by a comma; the log cell, written last, is not.
    for (const auto& [name, value] : Scalars(entry)) line += CsvField(value) + ",";
    // The members field holds line breaks whenever there are two or more runs, so CsvField quotes
    // it.
    line += CsvField(MembersField(entry.members)) + ",";
    line += CsvField(LogField(entry.log));
    out += line + "\r\n";
  }
  return out;
}

std::string ExportJsonText(const nlohmann::ordered_json& value) {
  // Indent of 2 and ensure_ascii off, so valid UTF-8 passes through unescaped. The replace handler
  // turns invalid bytes into U+FFFD instead of throwing.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string HistoryJson(const std::vector<OperationEntry>& entries) {
  return ExportJsonText(HistoryJsonArray(entries));
}

nlohmann::ordered_json HistoryJsonArray(const std::vector<OperationEntry>& entries) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const OperationEntry& entry : entries) {
    nlohmann::ordered_json object;
    // The scalars are set first, so keys follow Scalars' order. The numeric "id" set next
    // overwrites the text value and keeps its first position in the ordered object.
    for (const auto& [name, value] : Scalars(entry)) object[name] = value;
    object["id"] = entry.id;
    nlohmann::ordered_json members = nlohmann::ordered_json::array();
    for (const MemberRun& run : entry.members) {
      nlohmann::ordered_json member;
      member["started_at"] = run.started_at;
      member["command_line"] = run.command_line;
      // A missing status becomes null, not 0, so "no status seen" differs from exit status 0.
      member["exit_status"] = run.exit_status ? nlohmann::ordered_json(*run.exit_status) : nullptr;
      member["duration_ms"] = run.duration_ms ? nlohmann::ordered_json(*run.duration_ms) : nullptr;
      member["output"] = run.output;
      members.push_back(std::move(member));
    }
    object["members"] = std::move(members);
    nlohmann::ordered_json log = nlohmann::ordered_json::array();
    for (const LogLine& line : entry.log) log.push_back({{"at", line.at}, {"text", line.text}});
    object["log"] = std::move(log);
    array.push_back(std::move(object));
  }
  return array;
}

std::string HistoryTable(const std::vector<OperationEntry>& entries) {
  // Columns are padded with no minimum gap, so a value at full width touches the next column.
  std::string out = Pad("STARTED (UTC)", 25) + Pad("OUTCOME", 12) + Pad("OPERATION", 13) +
                    Pad("A MAC", 18) + Pad("B MAC", 18) + "VERSION\n";
  for (const OperationEntry& e : entries) {
    // Before only: "1.0"; after only: "1.1"; both: "1.0 -> 1.1"; neither: empty.
    std::string versions = e.version_before;
    if (!e.version_after.empty()) {
      versions += (versions.empty() ? "" : " -> ") + e.version_after;
    }
    // People read and type the dash form; the file keeps the colon form.
    auto dash = [](std::string mac) {
      // An empty address shows as "-" so the columns stay readable.
      if (mac.empty()) return std::string("-");
      std::replace(mac.begin(), mac.end(), ':', '-');
      return mac;
    };
    out += Pad(e.started_at, 25) + Pad(std::string(RecordOutcomeName(e.outcome)), 12) +
           Pad(e.operation, 13) + Pad(dash(e.a_mac), 18) + Pad(dash(e.b_mac), 18) + versions + "\n";
  }
  return out;
}

std::string HistoryDetailsText(const OperationEntry& e) {
  std::string text;
  // Each line is written only when its value is non-empty.
  auto field = [&text](const char* name, const std::string& value) {
    if (!value.empty()) text += std::string(name) + ": " + value + "\n";
  };
  // This value is assembled with literal text, so it is never empty and the line always appears.
  field("Operation", e.operation + " (" + e.front_end + ", record " + std::to_string(e.id) + ")");
  field("Outcome", std::string(RecordOutcomeName(e.outcome)));
  field("Started (UTC)", e.started_at);
  field("Ended (UTC)", e.ended_at);
  // An empty name with a non-empty IP gives " <ip>", so the line still appears.
  field("Interface", e.interface_name + (e.interface_ip.empty() ? "" : " " + e.interface_ip));
  field("A target", e.a_mac);
  field("B target", e.b_mac);
  field("Version before", e.version_before);
  field("Version after", e.version_after);
  field("Hardware", e.hardware);
  field("SNR", e.snr);
  field("PER", e.per);
  field("PE", e.pe);
  field("Stage", e.stage);
  if (!e.members.empty()) {
    text += "\nMember runs:\n";
    for (const MemberRun& run : e.members) {
      text += "  " + run.started_at + "  " + run.command_line;
      if (run.exit_status) {
        text += "  -> " + std::to_string(*run.exit_status);
      } else {
        text += "  -> no status";
      }
      if (run.duration_ms) text += " (" + std::to_string(*run.duration_ms) + " ms)";
      text += "\n";
      // What it printed, indented under its run.
      std::size_t start = 0;
      // Splits the output at each line break. A trailing break adds no empty line: "a\nb\n" yields
      // two lines. An inner blank line such as "a\n\nb" is kept.
      while (start < run.output.size()) {
        std::size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        text += "      | " + run.output.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
  }
  if (!e.log.empty()) {
    text += "\nLog:\n";
    for (const LogLine& line : e.log) text += "  " + line.at + "  " + line.text + "\n";
  }
  return text;
}

namespace {

// The JSON output of the history command: the array alone, or inside the command's envelope.
std::string CommandJson(nlohmann::ordered_json array, const HistoryCommand& command) {
  // A null envelope prints the bare array. Otherwise the envelope is copied and receives the array
  // under "bridges" or "records".
  if (command.envelope.is_null()) return ExportJsonText(array);
  nlohmann::ordered_json document = command.envelope;
  document[command.bridges ? "bridges" : "records"] = std::move(array);
  return ExportJsonText(document);
}

}  // namespace

// The filter is parsed before the history is opened, so bad words return 2 without touching the
// file.
int RunHistoryCommand(const HistoryOptions& options, const HistoryCommand& command,
                      std::ostream& out, std::ostream& err) {
  std::string error;
  const auto filter = ParseHistoryFilter(command.mac, command.since, command.outcome, error);
  if (!filter) {
    err << "history: " << error << "\n";
    return 2;
  }
  HistoryOptions reading = options;
  // Open refuses when `enabled` is false, so reading forces it on in a copy of the options.
  reading.enabled = true;
  History history(reading);
  if (!history.Open()) {
    err << "history: " << history.error() << "\n";
    return 1;
  }
  // Notices go to `err`, keeping `out` limited to the requested format.
  if (!history.notice().empty()) err << "history: " << history.notice() << "\n";
  // The bridges view uses no filter, though the filter words were still validated above.
  if (command.bridges) {
    const auto bridges = history.store()->FindBridges();
    if (!bridges) {
      err << "history: " << history.store()->error() << "\n";
      return 1;
    }
    switch (command.format) {
      case HistoryFormat::kCsv:
        out << BridgesCsv(*bridges);
        break;
      case HistoryFormat::kJson:
        out << CommandJson(BridgesJsonArray(*bridges), command);
        break;
      case HistoryFormat::kTable:
        out << BridgesTable(*bridges);
        break;
    }
    // A failed write leaves the stream in a failed state, giving exit status 1.
    return out ? 0 : 1;
  }
  // The table shows neither member runs nor log lines, so only CSV and JSON request them from
  // Find.
  const bool details = command.format != HistoryFormat::kTable;
  const auto entries = history.store()->Find(*filter, details);
  if (!entries) {
    err << "history: " << history.store()->error() << "\n";
    return 1;
  }
  switch (command.format) {
    case HistoryFormat::kCsv:
      out << HistoryCsv(*entries);
      break;
    case HistoryFormat::kJson:
      out << CommandJson(HistoryJsonArray(*entries), command);
      break;
    case HistoryFormat::kTable:
      out << HistoryTable(*entries);
      break;
  }
  return out ? 0 : 1;
}
