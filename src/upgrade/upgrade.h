// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware upgrade of the A target and the Download request around it.
#pragma once

#include <optional>
#include <string>

#include "bridge/version.h"
#include "common/desk.h"
#include "common/log.h"
#include "common/main_state.h"
#include "toolchain/run_tool.h"
#include "upgrade/hardware_check.h"
#include "upgrade/upgrade_stage.h"

// Where an upgrade stopped.
enum class UpgradeStep {
  kDone,
  kToolchain,  // Kernel/read.exe or the Kernel folder is missing
  kConnect,    // read.exe could not reach the target
  kFolder,     // the Kernel folder could not be entered
  kProgram,    // program_flash.bat failed
  kReadBack,   // the version could not be read back
};

struct UpgradeOutcome {
  UpgradeStep failed = UpgradeStep::kDone;
  MemberOutcome member;      // the run of the step that failed (read.exe, program_flash.bat)
  VersionOutcome read_back;  // the version read after programming

  explicit operator bool() const { return failed == UpgradeStep::kDone; }
  bool ToolchainMissing() const {
    return failed == UpgradeStep::kToolchain || member.Missing() || read_back.ToolchainMissing();
  }
};

// Checks the toolchain, connects, runs program_flash.bat with the kit's line, pauses and reads the
// version back. Succeeds when programming and the read-back both succeeded. `progress` follows it
// step by step, so it is right even when a stop or a signal leaves by an exception.
UpgradeOutcome UpgradeFirmware(MainState& state, Desk& desk, const Log& log,
                               UpgradeProgress& progress);
UpgradeOutcome UpgradeFirmware(MainState& state, Desk& desk, const Log& log);

// How a Download request ended.
// kStopped and kTimedOut: a member was stopped (Stop, a quit, a signal) or ran out of its time
// limit; the progress says at which stage.
enum class DownloadOutcome { kUpgraded, kDeclined, kHardwareNotRead, kFailed, kStopped, kTimedOut };

// What a Download request learned.
struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::kFailed;
  // The last version this instance read from the target before the request; empty when none.
  std::string version_before;
  // The version read back after programming; empty when programming or the read-back failed.
  std::string version_after;
  HardwareOutcome hardware;
  std::optional<UpgradeOutcome> upgrade;  // none when the hardware check ended the request
  UpgradeProgress progress;               // the stage reached

  // The stage to report: set for a request that was cut off (stopped, timed out), else none.
  std::optional<UpgradeStage> CutStage() const {
    if (outcome == DownloadOutcome::kStopped || outcome == DownloadOutcome::kTimedOut) {
      return progress.stage.value_or(UpgradeStage::kHardwareCheck);
    }
    return std::nullopt;
  }

  bool ToolchainMissing() const {
    return hardware.ToolchainMissing() || (upgrade && upgrade->ToolchainMissing());
  }
};

// The Download request once the Upgrade tab has been read: hardware check, upgrade, one box.
// `result` is filled as the request goes, so a caller that an exception reaches (a signal ending
// the command line) still knows the version read before and the stage reached.
void Download(MainState& state, Desk& desk, const Log& log, DownloadResult& result);
DownloadResult Download(MainState& state, Desk& desk, const Log& log);
