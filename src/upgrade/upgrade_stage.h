// SPDX-License-Identifier: GPL-3.0-or-later
// How far an upgrade got: kept current while it runs, so a stop, a time limit or an interruption
// can say what was done to the bridge and what was not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The step an upgrade was in. Reading the version before an upgrade is part of connecting.
enum class UpgradeStage { kConnect, kHardwareCheck, kProgramming, kReadBack };

// "connect", "hardware check", "programming", "read-back".
std::string_view UpgradeStageName(UpgradeStage stage);

// How an upgrade that did not finish by itself ended.
enum class UpgradeCut {
  kStopped,      // the technician's Stop, a quit, Ctrl+C or a signal
  kTimedOut,     // the member time limit stopped the member
};

struct UpgradeProgress {
  std::optional<UpgradeStage> stage;  // none before the upgrade's first member
  // program_flash.bat's status once it has ended by itself.
  std::optional<std::int32_t> programming_status;

};

class Desk;
// How the member that just ended was stopped: by the member time limit, or else by a person or a
// signal.
UpgradeCut CutOf(const Desk& desk);
// Enters `stage` and tells the desk (which reports it to those following the operation).
void EnterStage(UpgradeProgress& progress, Desk& desk, UpgradeStage stage);

// The log line saying where an upgrade was cut off and what that means for the bridge, e.g.
// "Stopped during programming: programming was started and not finished."
std::string UpgradeCutLine(UpgradeCut cut, const UpgradeProgress& progress);
