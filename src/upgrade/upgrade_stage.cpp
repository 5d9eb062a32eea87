// SPDX-License-Identifier: GPL-3.0-or-later
// Stage names and the line that says where an upgrade was cut off.
#include "upgrade/upgrade_stage.h"

#include "common/desk.h"

// The desk's MemberTimedOut flag is the only test: any other ended member counts as kStopped,
// whatever stopped it.
UpgradeCut CutOf(const Desk& desk) {
  return desk.MemberTimedOut() ? UpgradeCut::kTimedOut : UpgradeCut::kStopped;
}

// The stage is stored before the desk is told, and the desk receives the same name that
// UpgradeStageName gives, e.g. "hardware check".
void EnterStage(UpgradeProgress& progress, Desk& desk, UpgradeStage stage) {
  progress.stage = stage;
  desk.StageReached(UpgradeStageName(stage));
}

std::string_view UpgradeStageName(UpgradeStage stage) {
  switch (stage) {
    case UpgradeStage::kConnect:
      return "connect";
    case UpgradeStage::kHardwareCheck:
      return "hardware check";
    case UpgradeStage::kProgramming:
      return "programming";
    case UpgradeStage::kReadBack:
      return "read-back";
  }
  // The switch covers every enumerator, so this is reached only for a value outside the enum.
  return "connect";
}

std::string UpgradeCutLine(UpgradeCut cut, const UpgradeProgress& progress) {
  const std::string how = cut == UpgradeCut::kTimedOut ? "Timed out" : "Stopped";
  // A progress with no stage yet reads as connecting, e.g. kTimedOut with no stage gives "Timed
  // out while connecting: nothing was programmed."
  switch (progress.stage.value_or(UpgradeStage::kConnect)) {
    case UpgradeStage::kConnect:
      return how + " while connecting: nothing was programmed.";
    case UpgradeStage::kHardwareCheck:
      return how + " during the hardware check: nothing was programmed.";
    case UpgradeStage::kProgramming:
      return how + " during programming: programming was started and not finished; the bridge "
                   "may not start until it is programmed again.";
    case UpgradeStage::kReadBack:
      // When no status was recorded, the line shows status 0.
      return how + " after programming: programming finished (status " +
             std::to_string(progress.programming_status.value_or(0)) +
             "); the new version was not read back.";
  }
  return how + ".";
}
