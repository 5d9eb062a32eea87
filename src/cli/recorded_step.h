// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's records in the operation history: one per operation on a bridge, written
// through the same recording desk and log as the window's. A build without the history (the
// Windows build has no SQLite) keeps these calls and records nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/desk.h"
#include "common/log.h"
#include "bridge/mac_query.h"
#include "bridge/version.h"
#include "common/mac_address.h"
#include "diag/link_diagnostic.h"
#include "diag/remote_target.h"
#include "history/operation.h"
#include "upgrade/upgrade_summary.h"

class History;
class RecordedOperation;

// The history of one invocation: opened on the first operation, nothing when off.
class CommandLineHistory {
 public:
  explicit CommandLineHistory(bool enabled);
  ~CommandLineHistory();
  CommandLineHistory(const CommandLineHistory&) = delete;
  CommandLineHistory& operator=(const CommandLineHistory&) = delete;

 private:
  friend class RecordedStep;
  std::unique_ptr<History> history_;  // null when off or not built in
};

// One operation of the command line, recorded from its start to the end of this object. Run the
// operation with desk() and log(); "history not recorded: ..." goes once to the log given here
// when the file cannot be written, and the operation goes on.
class RecordedStep {
 public:
  RecordedStep(CommandLineHistory& history, const OperationStart& start, Desk& desk,
               const Log& log);
  ~RecordedStep();
  RecordedStep(const RecordedStep&) = delete;
  RecordedStep& operator=(const RecordedStep&) = delete;

  Desk& desk() { return *desk_; }
  const Log& log() const { return *log_; }

  void SetMacs(const std::optional<MacAddress>& a_mac, const std::optional<MacAddress>& b_mac);
  // What an operation's outcome leaves in the record, as the window records it; a stopped member
  // outranks it.
  void Record(const MacQueryOutcome& outcome);
  void Record(const VersionOutcome& outcome);
  void Record(const DiscoveryOutcome& outcome);
  void Record(const UpgradeReport& report);
  void Record(const DiagnosticOutcome& outcome);
  // Ends the record now with `outcome` (a Ctrl+C that ends the operation: stopped).
  void Finish(Outcome outcome);

 private:
  std::unique_ptr<RecordedOperation> op_;  // null when nothing is recorded
  Desk* desk_;
  const Log* log_;
};
