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
constexpr char kParameterFile[] = "../Tool/prm_VOR512.inf";
#endif

// The line of the statuses that have one; empty for the others.
std::string ProgrammingFailure(std::int32_t status) {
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

UpgradeOutcome UpgradeFirmware(MainState& state, Desk& desk, const Log& log) {
  UpgradeOutcome outcome;
  const std::string mac_text = DashForm(state.UpgradeMac);
  log(std::string(47, '-'));
  log("Start to upgrade " + mac_text);
  log("Check the necessary files:");
  const std::string kernel = KernelPath(state.HomeDir);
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
  if (const ConnectOutcome connected = ConnectTarget(state, desk, mac_text, log); !connected) {
    outcome.failed = UpgradeStep::kConnect;
    outcome.member = connected.read;
    return outcome;
  }

  log("start to upgrade :");
  KernelFolder folder(state.HomeDir, {});
  if (!folder.Enter()) {
    log("Err: Can't change dir to " + folder.Path());
    outcome.failed = UpgradeStep::kFolder;
    return outcome;
  }
  const std::string args = " " + state.InterfaceIp + " " + DashForm(state.UpgradeMac) + " " +
                           std::string(kKitHardwareConfig) + " " + kParameterFile + " " +
                           DashForm(state.ConnectedMac) + " NO_PRM_INF";
  const MemberOutcome programming =
      folder.Run(desk, kernel + files::kSeparator + "program_flash.bat", args);
  folder.Leave();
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
  if (!outcome.read_back) outcome.failed = UpgradeStep::kReadBack;
  return outcome;
}

DownloadResult Download(MainState& state, Desk& desk, const Log& log) {
  DownloadResult result;
  result.version_before = LastVersionRead(state, state.UpgradeMac);
  // Only the read-back after programming may fill it again: a download that fails or is declined
  // must never leave the version read before it standing as the one after.
  state.VersionText.clear();
  result.hardware = CheckHardware(state, desk, DashForm(state.UpgradeMac), log);
  const HardwareVerdict verdict = result.hardware.verdict;
  if (verdict == HardwareVerdict::kDeclined || verdict == HardwareVerdict::kNotRead) {
    desk.ShowError("HW doesn't match, upgrade failed.", "Error");
    result.outcome = verdict == HardwareVerdict::kDeclined ? DownloadOutcome::kDeclined
                                                           : DownloadOutcome::kHardwareNotRead;
    return result;
  }
  result.upgrade = UpgradeFirmware(state, desk, log);
  result.version_after = state.VersionText;
  if (*result.upgrade && state.VersionText == kKitBuild) {
    desk.ShowResult(
        "Upgrade complete. Current Version is " + FormatVersion(state, state.VersionText),
        "Success");
    result.outcome = DownloadOutcome::kUpgraded;
    return result;
  }
  desk.ShowError("Upgrade Fail", "Fail");
  result.outcome = DownloadOutcome::kFailed;
  return result;
}
