// SPDX-License-Identifier: GPL-3.0-or-later
// Connecting to the A target through read.exe.
#include "bridge/connect.h"

#include "toolchain/files.h"
#include "toolchain/kernel_folder.h"
#include "toolchain/run_tool.h"

ConnectOutcome ConnectTarget(MainState& state, Desk& desk, const std::string& mac_text,
                             const Log& log) {
  log("Connect to target " + mac_text + ":");
  // read.exe is no Kernel folder script: it runs where we stand, normally HomeDir.
  const std::string args = "-i " + state.InterfaceIp + " -m " + mac_text + " -a 0x0";
  const ConnectOutcome outcome{
      RunTool(desk, KernelPath(state.HomeDir) + files::kSeparator + "read.exe", args)};
  if (!outcome) {
    log("Err: Can't connect to target " + mac_text);
    return outcome;
  }
  // The programming line names the upgrade target, whichever address was passed here.
  state.ConnectedMac = state.UpgradeMac;
  log("Ok.");
  return outcome;
}
