// SPDX-License-Identifier: GPL-3.0-or-later
// Checking that the target's hardware configuration is the one the kit's firmware is built for.
#pragma once

#include <optional>
#include <string>

#include "bridge/hardware_config.h"
#include "common/desk.h"
#include "common/log.h"
#include "common/main_state.h"
#include "toolchain/run_tool.h"

// Reads the target's device information line into DevInfo through get_devinf.bat and compares its
// hardware configuration with the kit's, ignoring case. On a mismatch the user decides; false also
// when the script or its result file fails. What kept the configuration from being read (the
// folder, the script with its status, a missing or empty result) goes to `log`, as the caller's
// box alone cannot tell a network or toolchain fault from a hardware mismatch.
bool CheckHardwareConfig(MainState& state, Desk& desk, const std::string& mac_text,
                         const Log& log = Log());

// CheckHardwareConfig's decision with its reason: a front end tells a technician's No apart from
// a configuration that could not be read.
enum class HardwareVerdict { kMatches, kAccepted, kDeclined, kNotRead };

struct HardwareOutcome {
  HardwareVerdict verdict = HardwareVerdict::kNotRead;
  MemberOutcome member;                 // get_devinf.bat's run
  std::optional<std::string> hardware;  // the target's configuration, once its line was read

  bool ToolchainMissing() const { return member.Missing(); }
};
HardwareOutcome CheckHardware(MainState& state, Desk& desk, const std::string& mac_text,
                              const Log& log = Log());
