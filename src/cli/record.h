// SPDX-License-Identifier: GPL-3.0-or-later
// What one invocation did, and its JSON document (the schema is in docs/cli.md; keep it stable).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class TerminalDesk;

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

// The whole document: the record, and the boxes, log lines and member runs the desk kept.
nlohmann::json RecordDocument(const InvocationRecord& record, const TerminalDesk& desk);
