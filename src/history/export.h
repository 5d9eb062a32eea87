// SPDX-License-Identifier: GPL-3.0-or-later
// The history as text: a table for people, CSV for spreadsheets, JSON for programs. Both CSV and
// JSON carry every field, the member runs and the log lines, and read back to the same records.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/operation.h"

// One header line, then one line per record (RFC 4180 quoting; a field with a line break or a
// quote is quoted). Member runs are one field, a line per run: "<start>\t<status>\t<duration
// ms>\t<command line>\t<output>"; the log is one field, a line per log line: "<time>\t<text>".
std::string HistoryCsv(const std::vector<OperationEntry>& entries);
// An array of objects with the column names of the CSV; "members" and "log" are arrays of
// objects. Bytes that are not UTF-8 are replaced by U+FFFD rather than refused.
std::string HistoryJson(const std::vector<OperationEntry>& entries);
nlohmann::ordered_json HistoryJsonArray(const std::vector<OperationEntry>& entries);
// A JSON value as the exports print it: indented, a line break last, bytes that are not UTF-8
// replaced (texts from the toolchain's files must not make a whole export fail).
std::string ExportJsonText(const nlohmann::ordered_json& value);
// One line per record: start, outcome, operation, A and B address, versions.
std::string HistoryTable(const std::vector<OperationEntry>& entries);

// One record for reading: its fields, then its member runs and log lines, one per line.
std::string HistoryDetailsText(const OperationEntry& entry);

// The CSV header's column names, in order.
const std::vector<std::string>& HistoryCsvColumns();

enum class HistoryFormat { kTable, kCsv, kJson };

// The words of `history [--mac MAC] [--since DATE] [--outcome X] [--json|--csv]`.
struct HistoryCommand {
  std::string mac;
  std::string since;
  std::string outcome;
  HistoryFormat format = HistoryFormat::kTable;
  // --bridges: one row per A target instead of the records (takes no filter).
  bool bridges = false;
  // With kJson: an object (the program's own fields) that receives the array as "records" (or
  // "bridges"), printed in place of the bare array; null: the bare array.
  nlohmann::ordered_json envelope;
};

// Runs the command line's history request: reads the filter, opens the history and prints the
// matching records. Returns the exit status: 0, 1 when the history cannot be read, 2 for bad
// filter words (the reason goes to `err`). Runs even when recording is off.
int RunHistoryCommand(const HistoryOptions& options, const HistoryCommand& command,
                      std::ostream& out, std::ostream& err);
