// SPDX-License-Identifier: GPL-3.0-or-later
// Upgrading one target of a batch and the summary table of a batch, the same for every front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/desk.h"
#include "common/log.h"
#include "common/mac_address.h"
#include "common/main_state.h"
#include "upgrade/upgrade.h"

// One target's line of a batch.
struct UpgradeReport {
  MacAddress target;
  std::optional<DownloadOutcome> outcome;  // none: the batch ended before this target
  std::string version_before;              // empty when it could not be read
  std::string version_after;               // empty when the read-back after programming did not run
  bool toolchain_missing = false;          // a member or the Kernel folder was missing
  std::optional<DownloadResult> download;  // what the Download learned, once it ran
};

// Reads the version `target` has now as Get Version reads it (its log lines, no box), then runs
// the Download request for it with its boxes. The interface address must be in the state.
UpgradeReport UpgradeTarget(MainState& state, Desk& desk, const Log& log, const MacAddress& target);

// A target's result in a batch: "upgraded", "declined", "hardware not read", "failed", or
// "not run".
std::string_view BatchResultName(const std::optional<DownloadOutcome>& outcome);

// The batch as aligned text lines: a heading, one line per target (an unknown version shows as
// "-"), and a last line counting the targets per result.
std::vector<std::string> SummaryTable(const std::vector<UpgradeReport>& reports);
