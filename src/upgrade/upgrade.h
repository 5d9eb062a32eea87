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
// version back. Succeeds when programming and the read-back both succeeded.
UpgradeOutcome UpgradeFirmware(MainState& state, Desk& desk, const Log& log);

// How a Download request ended.
enum class DownloadOutcome { kUpgraded, kDeclined, kHardwareNotRead, kFailed };

// What a Download request learned.
struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::kFailed;
  // The last version this instance read from the target before the request; empty when none.
  std::string version_before;
  // The version read back after programming; empty when programming or the read-back failed.
  std::string version_after;
  HardwareOutcome hardware;
  std::optional<UpgradeOutcome> upgrade;  // none when the hardware check ended the request

  bool ToolchainMissing() const {
    return hardware.ToolchainMissing() || (upgrade && upgrade->ToolchainMissing());
  }
};

// The Download request once the Upgrade tab has been read: hardware check, upgrade, one box.
DownloadResult Download(MainState& state, Desk& desk, const Log& log);
