// SPDX-License-Identifier: GPL-3.0-or-later
// What one invocation did, and its JSON document (the schema is in docs/cli.md; keep it stable).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/terminal_desk.h"

// The document's schema version: raised only when a field changes meaning or goes away.
inline constexpr int kRecordSchema = 1;

struct InvocationRecord {
  std::string operation;  // the subcommand
  std::string home;       // the home folder as an absolute path, empty before it is known
  std::string interface;  // device name, empty when none was chosen
  std::string ip;         // the interface's IPv4 address handed to the members
  std::vector<std::string> a_targets;  // dash form
  std::vector<std::string> b_targets;  // dash form
  int exit_status = 0;
  bool interrupted = false;
  std::string error;  // the command line's own failure line, without the program name
  nlohmann::json result = nlohmann::json::object();  // the operation's figures
};

// A text of the document, null when it is empty (not known).
nlohmann::json TextOrNull(const std::string& text);
// A diagnostic figure's text as a JSON number (the value the file said, so 0.01 stays 0.01), or
// null for NAN and infinities, which JSON cannot carry.
nlohmann::json FigureJson(const std::string& text);

// How far the desk's lists had grown at a moment (a batch target's start).
struct DeskMarks {
  std::size_t messages = 0;
  std::size_t log_lines = 0;
  std::size_t members = 0;
  static DeskMarks Now(const TerminalDesk& desk);
};

// The boxes, log lines and member runs the desk kept since `from`, as the document lists them.
struct DeskJson {
  nlohmann::json messages;
  nlohmann::json log;
  nlohmann::json members;
};
DeskJson DeskSince(const TerminalDesk& desk, const DeskMarks& from);
nlohmann::json MemberRunJson(const TerminalDesk::MemberRun& run);

// The whole document: the record, and the boxes, log lines and member runs the desk kept.
nlohmann::json RecordDocument(const InvocationRecord& record, const TerminalDesk& desk);
