// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's history records; without the history built in, pass-through only.
#include "cli/recorded_step.h"

#include "cli/output_streams.h"

#ifdef VOR_HAVE_HISTORY
#include "history/operation_records.h"
#include "history/recording_desk.h"
#else
// Complete types for the unique_ptrs' deleters; never made in this build.
class History {};
class RecordedOperation {};
#endif

CommandLineHistory::CommandLineHistory([[maybe_unused]] bool enabled) {
#ifdef VOR_HAVE_HISTORY
  if (enabled) history_ = std::make_unique<History>(HistoryOptions{true, {}});
#endif
}

CommandLineHistory::~CommandLineHistory() = default;

RecordedStep::RecordedStep([[maybe_unused]] CommandLineHistory& history,
                           [[maybe_unused]] const OperationStart& start, Desk& desk, const Log& log)
    : desk_(&desk), log_(&log) {
#ifdef VOR_HAVE_HISTORY
  if (!history.history_) return;
  op_ = std::make_unique<RecordedOperation>(*history.history_, start, desk, log);
  desk_ = &op_->desk();
  log_ = &op_->log();
#endif
}

RecordedStep::~RecordedStep() {
#ifdef VOR_HAVE_HISTORY
  // The record is where a technician learns that the output of the run was cut off.
  if (!op_) return;
  try {
    if (const std::optional<std::string> note = output::LossNote()) op_->log()(*note);
  } catch (...) {
    // A destructor, possibly while an interrupt unwinds: the note is not worth the program.
  }
#endif
}

#ifdef VOR_HAVE_HISTORY
void RecordedStep::SetMacs(const std::optional<MacAddress>& a_mac,
                           const std::optional<MacAddress>& b_mac) {
  if (op_) op_->record().SetMacs(a_mac, b_mac);
}

void RecordedStep::Record(const MacQueryOutcome& outcome) {
  if (op_) RecordOutcome(op_->record(), outcome);
}

void RecordedStep::Record(const VersionOutcome& outcome) {
  if (op_) RecordOutcome(op_->record(), outcome);
}

void RecordedStep::Record(const DiscoveryOutcome& outcome) {
  if (op_) RecordOutcome(op_->record(), outcome);
}

void RecordedStep::Record(const UpgradeReport& report) {
  if (!op_) return;
  OperationRecord& record = op_->record();
  if (report.download) {
    RecordOutcome(record, *report.download);
  } else if (!report.version_before.empty()) {
    // Only the read before ran (the target was current, or that read was cut off).
    record.SetVersionBefore(report.version_before);
  }
  // A stage the Download did not record: the read before was cut off, or a signal left the
  // Download half-way. (That a member was stopped, or ran out of time, the recording desk has
  // noted already; a signal between members ends the record as stopped.)
  const bool recorded = report.download && report.download->CutStage();
  if (report.stage && !recorded) record.SetStage(std::string(UpgradeStageName(*report.stage)));
}

void RecordedStep::Record(const DiagnosticOutcome& outcome) {
  if (op_) RecordOutcome(op_->record(), outcome);
}

void RecordedStep::Finish(Outcome outcome) {
  if (op_) op_->record().Finish(outcome);
}
#else
void RecordedStep::SetMacs(const std::optional<MacAddress>&, const std::optional<MacAddress>&) {}
void RecordedStep::Record(const MacQueryOutcome&) {}
void RecordedStep::Record(const VersionOutcome&) {}
void RecordedStep::Record(const DiscoveryOutcome&) {}
void RecordedStep::Record(const UpgradeReport&) {}
void RecordedStep::Record(const DiagnosticOutcome&) {}
void RecordedStep::Finish(Outcome) {}
#endif
