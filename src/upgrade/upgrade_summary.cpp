// SPDX-License-Identifier: GPL-3.0-or-later
// One target of a batch and the batch's summary table.
#include "upgrade/upgrade_summary.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "bridge/version.h"

UpgradeReport UpgradeTarget(MainState& state, Desk& desk, const Log& log,
                            const MacAddress& target) {
  UpgradeReport report;
  report.target = target;
  state.UpgradeMac = target;
  // A fresh read: the Download's version before is then this one.
  const VersionOutcome before = QueryVersion(state, desk, DashForm(target), log);
  DownloadResult result = Download(state, desk, log);
  report.outcome = result.outcome;
  report.version_before = result.version_before;
  report.version_after = result.version_after;
  report.toolchain_missing = before.ToolchainMissing() || result.ToolchainMissing();
  report.download = std::move(result);
  return report;
}

std::string_view BatchResultName(const std::optional<DownloadOutcome>& outcome) {
  if (!outcome) return "not run";
  switch (*outcome) {
    case DownloadOutcome::kUpgraded:
      return "upgraded";
    case DownloadOutcome::kDeclined:
      return "declined";
    case DownloadOutcome::kHardwareNotRead:
      return "hardware not read";
    case DownloadOutcome::kFailed:
      return "failed";
  }
  return "failed";
}

std::vector<std::string> SummaryTable(const std::vector<UpgradeReport>& reports) {
  using Row = std::array<std::string, 4>;
  std::vector<Row> rows{{"Target", "Result", "Version before", "Version after"}};
  std::map<std::string_view, int> counts;
  std::vector<std::string_view> order;
  for (const UpgradeReport& report : reports) {
    const std::string_view name = BatchResultName(report.outcome);
    if (counts[name]++ == 0) order.push_back(name);
    rows.push_back({DashForm(report.target), std::string(name),
                    report.version_before.empty() ? "-" : report.version_before,
                    report.version_after.empty() ? "-" : report.version_after});
  }
  std::array<std::size_t, 4> widths{};
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    lines.push_back(line);
  }
  std::string total =
      std::to_string(reports.size()) + (reports.size() == 1 ? " target:" : " targets:");
  for (std::size_t i = 0; i < order.size(); ++i) {
    total += (i == 0 ? " " : ", ") + std::to_string(counts[order[i]]) + " " + std::string(order[i]);
  }
  lines.push_back(total);
  return lines;
}
