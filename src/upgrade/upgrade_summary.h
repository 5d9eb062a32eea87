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

// How one target of a batch ended.
enum class BatchResult {
  kNotRun,          // the batch ended before this target
  kUpgraded,
  kCurrent,         // it already ran the kit's version and was left alone
  kDeclined,        // the hardware warning was answered No
  kHardwareNotRead,
  kFailed,
  kStopped,         // a stop, a quit or a signal cut it off; `stage` says where
  kTimedOut,        // the member time limit cut it off; `stage` says where
};

// One target's line of a batch.
struct UpgradeReport {
  MacAddress target;
  BatchResult result = BatchResult::kNotRun;
  std::string version_before;              // empty when it could not be read
  std::string version_after;               // empty when the read-back after programming did not run
  std::string hardware;                    // the configuration the hardware check read
  std::optional<UpgradeStage> stage;       // where a stopped or timed-out target was cut off
  bool toolchain_missing = false;          // a member or the Kernel folder was missing
  std::optional<DownloadResult> download;  // what the Download learned, once it started
};

struct UpgradeOptions {
  // Program a target that already runs the kit's version as well.
  bool reinstall = false;
};

// Reads the version `target` has now as Get Version reads it (its log lines, no box), then, unless
// it already runs the kit's version, runs the Download request for it with its boxes. The
// interface address must be in the state. `report` is filled as the target goes: after an
// exception (a signal) it still holds the version read and the stage reached.
void UpgradeTarget(MainState& state, Desk& desk, const Log& log, UpgradeReport& report,
                   const UpgradeOptions& options = {});

// Marks `report` cut off by a signal where it stood, and writes the line saying where to `log`.
void NoteInterrupted(UpgradeReport& report, const Log& log);

// A target's result in a batch: "upgraded", "current", "declined", "hardware not read",
// "failed", "stopped", "timed out" or "not run".
std::string_view BatchResultName(BatchResult result);

// The batch as aligned text lines: a heading, one line per target (an unknown version shows as
// "-"), and a last line counting the targets per result.
std::vector<std::string> SummaryTable(const std::vector<UpgradeReport>& reports);
