// SPDX-License-Identifier: GPL-3.0-or-later
// Writing each operation's outcome into its record.
#include "history/operation_records.h"

void RecordOutcome(OperationRecord& record, const VersionOutcome& outcome) {
  // A failed read notes "failed" and writes neither the version nor the hardware.
  if (!outcome) {
    record.NoteFailed();
    return;
  }
  record.SetVersionAfter(outcome.version);
  record.SetHardware(outcome.hardware);
}

void RecordOutcome(OperationRecord& record, const MacQueryOutcome& outcome) {
  if (!outcome.mac) {
    record.NoteFailed();
    return;
  }
  // This query reads only the A target, so no B address is passed.
  record.SetMacs(*outcome.mac, std::nullopt);
}

void RecordOutcome(OperationRecord& record, const DiscoveryOutcome& outcome) {
  if (!outcome) {
    record.NoteFailed();
    return;
  }
  // Both addresses are written even when no station answered; "failed" is noted afterwards.
  record.SetMacs(outcome.local, outcome.remote);
  if (outcome.stations.empty()) record.NoteFailed();
}

void RecordOutcome(OperationRecord& record, const DownloadResult& result) {
  // The facts are written whatever the outcome, so a declined, stopped or failed download still
  // shows what was read.
  record.SetVersionBefore(result.version_before);
  record.SetVersionAfter(result.version_after);
  record.SetHardware(result.hardware.hardware.value_or(std::string()));
  // CutStage gives a stage only for an upgrade cut off in one; otherwise the field stays as it
  // was.
  if (const std::optional<UpgradeStage> stage = result.CutStage()) {
    record.SetStage(std::string(UpgradeStageName(*stage)));
  }
  switch (result.outcome) {
    case DownloadOutcome::kUpgraded:
      // Nothing is noted here, so the record keeps what was already suggested: succeeded, or a
      // stop noted by the desk.
      break;
    case DownloadOutcome::kDeclined:
      record.NoteDeclined();
      break;
    case DownloadOutcome::kStopped:
      record.NoteStopped();
      break;
    case DownloadOutcome::kTimedOut:
      record.NoteTimedOut();
      break;
    // An unread hardware configuration counts as an ordinary failure.
    case DownloadOutcome::kHardwareNotRead:
    case DownloadOutcome::kFailed:
      record.NoteFailed();
      break;
  }
}

void RecordOutcome(OperationRecord& record, const DiagnosticOutcome& outcome) {
  // Figures that were read are kept even when the outcome as a whole failed.
  if (outcome.figures) {
    record.SetFigures(outcome.figures->snr, outcome.figures->per, outcome.figures->pe);
  }
  if (!outcome) record.NoteFailed();
}
