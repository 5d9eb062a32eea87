// SPDX-License-Identifier: GPL-3.0-or-later
// Connecting to the A target: read.exe must reach it on the chosen interface.
#pragma once

#include <string>

#include "common/desk.h"
#include "common/log.h"
#include "common/main_state.h"
#include "toolchain/run_tool.h"

// How a connection ended: read.exe's run decides.
struct ConnectOutcome {
  MemberOutcome read;

  bool connected() const { return read.status() == 0; }
  explicit operator bool() const { return connected(); }
};

// Runs Kernel/read.exe (by its absolute path, in the current directory) with the interface address
// and `mac_text` (dash form). On status 0 records UpgradeMac as ConnectedMac.
ConnectOutcome ConnectTarget(MainState& state, Desk& desk, const std::string& mac_text,
                             const Log& log);
