// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the MAC address of the A target reachable on the chosen interface.
#pragma once

#include <optional>

#include "common/desk.h"
#include "common/log.h"
#include "common/mac_address.h"
#include "common/main_state.h"
#include "toolchain/run_tool.h"

// Where a MAC query stopped.
enum class MacQueryStep {
  kDone,
  kFolder,  // the Kernel folder could not be entered
  kResult,  // query_address.tmp was missing or held no address
};

struct MacQueryOutcome {
  MacQueryStep failed = MacQueryStep::kDone;
  MemberOutcome member;  // query_address.bat's run; its status decides nothing
  std::optional<MacAddress> mac;  // the address read

  explicit operator bool() const { return failed == MacQueryStep::kDone; }
  bool ToolchainMissing() const { return member.Missing(); }
};

// Runs query_address.bat and reads the first six colon-separated numbers of its result into `out`
// (low eight bits each). `out` is written only on success.
MacQueryOutcome QueryTargetMac(MainState& state, Desk& desk, MacAddress& out, const Log& log);
// The Upgrade tab's "query" once the tab has been read: fills UpgradeMac, or shows the error box.
MacQueryOutcome QueryUpgradeMac(MainState& state, Desk& desk, const Log& log);
