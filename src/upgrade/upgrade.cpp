// SPDX-License-Identifier: GPL-3.0-or-later
// The upgrade sequence and the Download request.
#include "upgrade/upgrade.h"

#include <cstdint>
#include <string>

#include "bridge/connect.h"
#include "common/kit.h"
#include "common/mac_address.h"
#include "toolchain/files.h"
#include "toolchain/kernel_folder.h"
#include "toolchain/run_tool.h"

namespace {

// The parameter file in the Tool folder beside Kernel, as seen from inside Kernel.
#ifdef _WIN32
constexpr char kParameterFile[] = "..\\Tool\\prm_VOR512.inf";
#else
// This path is relative to Kernel, because program_flash.bat runs after folder.Enter has made
// Kernel the working directory.
constexpr char kParameterFile[] = "../Tool/prm_VOR512.inf";
#endif

// The line of the statuses that have one; empty for the others.
std::string ProgrammingFailure(std::int32_t status) {
  // Only these statuses have a line of their own; any other negative status, such as a stopped
  // member's, gets only the general "upgrade fail".
  switch (status) {
    case -1:
      return "Err: can't run program_flash.bat";
    case -101:
      return "Err: invalid input of program_flash.bat.";
    case -102:
      return "Err: failed to process parameters of mkprm.exe";
    case -103:
      return "Err: prm.inf not found.";
    case -104:
      return "Err: image generation failed.";
    case -105:
      return "Err: flash programming failed.";
    default:
      return {};
  }
}

}  // namespace

// Passes a local progress that is dropped on return, for callers that do not follow the stages.
UpgradeOutcome UpgradeFirmware(MainState& state, Desk& desk, const Log& log) {
  UpgradeProgress progress;
  return UpgradeFirmware(state, desk, log, progress);
}

UpgradeOutcome UpgradeFirmware(MainState& state, Desk& desk, const Log& log,
                               UpgradeProgress& progress) {
  UpgradeOutcome outcome;
  const std::string mac_text = DashForm(state.UpgradeMac);
  log(std::string(47, '-'));
  log("Start to upgrade " + mac_text);
  log("Check the necessary files:");
  const std::string kernel = KernelPath(state.HomeDir);
  // read.exe is checked before the folder itself, so a missing folder is reported as a missing
  // read.exe; both cases give kToolchain.
  if (!IsPlainFile(kernel + files::kSeparator + "read.exe")) {
    log("Err: Can't find Kernel\\read.exe file.");
    outcome.failed = UpgradeStep::kToolchain;
    return outcome;
  }
  if (!IsFolder(kernel)) {
    log("Err: Can't find Kernel directory.");
    outcome.failed = UpgradeStep::kToolchain;
    return outcome;
  }
  log("Ok.");
  EnterStage(progress, desk, UpgradeStage::kConnect);
  if (const ConnectOutcome connected = ConnectTarget(state, desk, mac_text, log); !connected) {
    outcome.failed = UpgradeStep::kConnect;
    // Keeps read.exe's run, so that ToolchainMissing and AMemberWasStopped can look at it.
    outcome.member = connected.read;
    return outcome;
  }

  log("start to upgrade :");
  // There are no result files to clear here, and failures go to the default Log.
  KernelFolder folder(state.HomeDir, {});
  if (!folder.Enter()) {
    log("Err: Can't change dir to " + folder.Path());
    outcome.failed = UpgradeStep::kFolder;
    return outcome;
  }
  const std::string args = " " + state.InterfaceIp + " " + DashForm(state.UpgradeMac) + " " +
                           std::string(kKitHardwareConfig) + " " + kParameterFile + " " +
                           DashForm(state.ConnectedMac) + " NO_PRM_INF";
  EnterStage(progress, desk, UpgradeStage::kProgramming);
  const MemberOutcome programming =
      folder.Run(desk, kernel + files::kSeparator + "program_flash.bat", args);
  // Leave comes straight after the run so that every later step runs from the home directory
  // again.
  folder.Leave();
  // Only a run that ended by itself has finished programming, whatever its status.
  if (programming.end == MemberEnd::kExited) {
    progress.programming_status = programming.status();
    if (programming.status() >= 0) EnterStage(progress, desk, UpgradeStage::kReadBack);
  }
  // This is checked whatever the end, so a stopped run lands here too and its member is kept for
  // NoteCut to find.
  if (programming.status() < 0) {
    const std::string line = ProgrammingFailure(programming.status());
    if (!line.empty()) log(line);
    log("Err: upgrade fail.");
    outcome.failed = UpgradeStep::kProgram;
    outcome.member = programming;
    return outcome;
  }
  log("Ok.");
  desk.Pause(1000);
  outcome.read_back = QueryVersion(state, desk, mac_text, log);
  // The programming result stays in progress even when the read-back fails.
  if (!outcome.read_back) outcome.failed = UpgradeStep::kReadBack;
  return outcome;
}

namespace {

// Whether the step that ended the request ended because its member was stopped.
bool AMemberWasStopped(const DownloadResult& result) {
  // Looks at get_devinf.bat's run first, then, once an upgrade ran, its failing member and its
  // read-back; the null entries that stand for a missing upgrade are skipped.
  for (const MemberOutcome* member :
       {&result.hardware.member, result.upgrade ? &result.upgrade->member : nullptr,
        result.upgrade ? &result.upgrade->read_back.member : nullptr}) {
    if (member != nullptr && member->end == MemberEnd::kStopped) return true;
  }
  return false;
}

// A request whose member was stopped ends stopped (or timed out), with a line saying where.
void NoteCut(DownloadResult& result, const Desk& desk, const Log& log) {
  if (!AMemberWasStopped(result)) return;
  // CutOf tells a time limit running out apart from a stop.
  const UpgradeCut cut = CutOf(desk);
  result.outcome =
      cut == UpgradeCut::kTimedOut ? DownloadOutcome::kTimedOut : DownloadOutcome::kStopped;
  log(UpgradeCutLine(cut, result.progress));
}

}  // namespace

DownloadResult Download(MainState& state, Desk& desk, const Log& log) {
  DownloadResult result;
  Download(state, desk, log, result);
  return result;
}

void Download(MainState& state, Desk& desk, const Log& log, DownloadResult& result) {
  // Read before VersionText is cleared, which LastVersionRead may rely on.
  result.version_before = LastVersionRead(state, state.UpgradeMac);
  // Only the read-back after programming may fill it again: a download that fails or is declined
  // must never leave the version read before it standing as the one after.
  state.VersionText.clear();
  EnterStage(result.progress, desk, UpgradeStage::kHardwareCheck);
  result.hardware = CheckHardware(state, desk, DashForm(state.UpgradeMac), log);
  const HardwareVerdict verdict = result.hardware.verdict;
  // A declined answer and an unread configuration show the same box; NoteCut may still turn either
  // outcome into kStopped or kTimedOut when get_devinf.bat was stopped.
  if (verdict == HardwareVerdict::kDeclined || verdict == HardwareVerdict::kNotRead) {
    result.outcome = verdict == HardwareVerdict::kDeclined ? DownloadOutcome::kDeclined
                                                           : DownloadOutcome::kHardwareNotRead;
    NoteCut(result, desk, log);
    desk.ShowError("HW doesn't match, upgrade failed.", "Error");
    return;
  }
  // result.upgrade is set only once UpgradeFirmware returns, but result.progress is shared by
  // reference, so an exception leaves the stage right while upgrade stays empty.
  result.upgrade = UpgradeFirmware(state, desk, log, result.progress);
  result.version_after = state.VersionText;
  // Both must hold: a read-back of any version other than kKitBuild ends as kFailed.
  if (*result.upgrade && state.VersionText == kKitBuild) {
    result.outcome = DownloadOutcome::kUpgraded;
    desk.ShowResult(
        "Upgrade complete. Current Version is " + FormatVersion(state, state.VersionText),
        "Success");
    return;
  }
  result.outcome = DownloadOutcome::kFailed;
  // Runs after kFailed is set, so a stopped member overrides it with kStopped or kTimedOut.
  NoteCut(result, desk, log);
  desk.ShowError("Upgrade Fail", "Fail");
}
