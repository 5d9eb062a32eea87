// SPDX-License-Identifier: GPL-3.0-or-later
// One target of a batch and the batch's summary table.
#include "upgrade/upgrade_summary.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "bridge/version.h"
#include "common/kit.h"

namespace {

// Maps each Download outcome one to one onto a batch result; kCurrent and kNotRun have no Download
// counterpart, since UpgradeTarget sets kCurrent itself and kNotRun is the report's default.
BatchResult BatchResultOf(DownloadOutcome outcome) {
  switch (outcome) {
    case DownloadOutcome::kUpgraded:
      return BatchResult::kUpgraded;
    case DownloadOutcome::kDeclined:
      return BatchResult::kDeclined;
    case DownloadOutcome::kHardwareNotRead:
      return BatchResult::kHardwareNotRead;
    case DownloadOutcome::kFailed:
      return BatchResult::kFailed;
    case DownloadOutcome::kStopped:
      return BatchResult::kStopped;
    case DownloadOutcome::kTimedOut:
      return BatchResult::kTimedOut;
  }
  return BatchResult::kFailed;
}

}  // namespace

void UpgradeTarget(MainState& state, Desk& desk, const Log& log, UpgradeReport& report,
                   const UpgradeOptions& options) {
  // Download below is handed no address, so the target reaches it only through the state.
  state.UpgradeMac = report.target;
  // No UpgradeProgress exists yet for EnterStage, so the connect stage is reported to the desk
  // directly.
  desk.StageReached(UpgradeStageName(UpgradeStage::kConnect));
  // A fresh read: the Download's version before is then this one.
  const VersionOutcome before = QueryVersion(state, desk, DashForm(report.target), log);
  // These fields are filled before any early return, so a cut or an exception from here on still
  // leaves the version and hardware first read in the report.
  report.version_before = before.version;
  report.hardware = before.hardware;
  report.toolchain_missing = before.ToolchainMissing();
  // For a cut read, CutOf decides between timed out and stopped, and the line has no programming
  // status, e.g. a Stop gives "Stopped while connecting: nothing was programmed."
  if (before.member.end == MemberEnd::kStopped) {
    // The read before was cut off: nothing was done to the bridge.
    const UpgradeCut cut = CutOf(desk);
    report.result = cut == UpgradeCut::kTimedOut ? BatchResult::kTimedOut : BatchResult::kStopped;
    report.stage = UpgradeStage::kConnect;
    log(UpgradeCutLine(cut, UpgradeProgress{report.stage, std::nullopt}));
    return;
  }
  // Programming is skipped only when the read succeeded, matched kKitBuild and reinstall is off; a
  // failed read still goes on to the Download.
  if (before && before.version == kKitBuild && !options.reinstall) {
    report.result = BatchResult::kCurrent;
    return;
  }
  // The result is placed in the report before Download runs, so NoteInterrupted can still find its
  // progress after an exception.
  report.download.emplace();
  DownloadResult& result = *report.download;
  Download(state, desk, log, result);
  report.result = BatchResultOf(result.outcome);
  // The Download's own readings replace the ones taken above, even when they are empty.
  report.version_before = result.version_before;
  report.version_after = result.version_after;
  // The hardware is only replaced when the Download's hardware check read one.
  if (result.hardware.hardware) report.hardware = *result.hardware.hardware;
  report.stage = result.CutStage();
  // Or-ed, so a missing toolchain seen by either the first read or the Download stays reported.
  report.toolchain_missing = report.toolchain_missing || result.ToolchainMissing();
}

// Takes the progress from the Download if it started; an empty version from the Download keeps the
// one UpgradeTarget read first.
void NoteInterrupted(UpgradeReport& report, const Log& log) {
  UpgradeProgress progress;
  if (report.download) {
    progress = report.download->progress;
    if (!report.download->version_before.empty()) {
      report.version_before = report.download->version_before;
    }
    if (report.download->hardware.hardware) report.hardware = *report.download->hardware.hardware;
  }
  // With no Download, or a Download that reached no stage, the cut is placed at connect.
  if (!progress.stage) progress.stage = UpgradeStage::kConnect;
  report.result = BatchResult::kStopped;
  report.stage = progress.stage;
  log(UpgradeCutLine(UpgradeCut::kStopped, progress));
}

std::string_view BatchResultName(BatchResult result) {
  switch (result) {
    case BatchResult::kNotRun:
      return "not run";
    case BatchResult::kUpgraded:
      return "upgraded";
    case BatchResult::kCurrent:
      return "current";
    case BatchResult::kDeclined:
      return "declined";
    case BatchResult::kHardwareNotRead:
      return "hardware not read";
    case BatchResult::kFailed:
      return "failed";
    case BatchResult::kStopped:
      return "stopped";
    case BatchResult::kTimedOut:
      return "timed out";
  }
  // Reached only for a value outside the enum.
  return "failed";
}

std::vector<std::string> SummaryTable(const std::vector<UpgradeReport>& reports) {
  using Row = std::array<std::string, 4>;
  std::vector<Row> rows{{"Target", "Result", "Version before", "Version after"}};
  std::map<std::string_view, int> counts;
  std::vector<std::string_view> order;
  for (const UpgradeReport& report : reports) {
    const std::string_view name = BatchResultName(report.result);
    // The post-increment is 0 only on a result's first appearance, so the total lists results in
    // the order they first occur, not in map order: upgraded, failed, upgraded gives "3 targets: 2
    // upgraded, 1 failed".
    if (counts[name]++ == 0) order.push_back(name);
    // A target cut off says where: "stopped (programming)".
    std::string shown(name);
    if (report.stage) shown += " (" + std::string(UpgradeStageName(*report.stage)) + ")";
    rows.push_back({DashForm(report.target), shown,
                    report.version_before.empty() ? "-" : report.version_before,
                    report.version_after.empty() ? "-" : report.version_after});
  }
  // Each column's width is its longest cell, heading included.
  std::array<std::size_t, 4> widths{};
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Every column but the last is padded to its width plus two spaces, e.g. heading "Target"
      // (6) under a widest "00-01-40-00-00-00" (17) gets 17 - 6 + 2 = 13 spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    lines.push_back(line);
  }
  // Exactly one target reads "1 target:"; an empty batch gives "0 targets:" with no counts after
  // it.
  std::string total =
      std::to_string(reports.size()) + (reports.size() == 1 ? " target:" : " targets:");
  for (std::size_t i = 0; i < order.size(); ++i) {
    total += (i == 0 ? " " : ", ") + std::to_string(counts[order[i]]) + " " + std::string(order[i]);
  }
  lines.push_back(total);
  return lines;
}
