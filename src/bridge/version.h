// SPDX-License-Identifier: GPL-3.0-or-later
// The A target's firmware version, device type and device information line.
#pragma once

#include <cstdint>
#include <string>

#include "common/desk.h"
#include "common/log.h"
#include "common/main_state.h"
#include "toolchain/run_tool.h"

// Where a version query stopped.
enum class VersionStep {
  kDone,
  kFolder,             // the Kernel folder could not be entered
  kVersion,            // version.bat failed, or verinfo.txt held no version
  kDeviceType,         // get_device_type.bat failed, or its result could not be read
  kDeviceInformation,  // get_devinf.bat failed, or its result could not be read
};

// What a version query learned.
struct VersionOutcome {
  VersionStep failed = VersionStep::kDone;
  MemberOutcome member;  // the run of the step that failed (none for the folder)
  std::string version;   // as VersionText holds it; empty when not read
  std::uint8_t device_type = 0;
  std::string device_information;  // the devinf line without its newline
  std::string hardware;            // the configuration its hardware field names

  explicit operator bool() const { return failed == VersionStep::kDone; }
  bool ToolchainMissing() const { return member.Missing(); }
};

// Reads VersionText through version.bat, then runs QueryDeviceInfo; succeeds only when both do.
// A version read is remembered for its target (LastVersionRead), even when the device facts fail.
VersionOutcome QueryVersion(MainState& state, Desk& desk, const std::string& mac_text,
                            const Log& log);
// Reads DevType and DevInfo through get_device_type.bat and get_devinf.bat.
VersionOutcome QueryDeviceInfo(MainState& state, Desk& desk, const std::string& mac_text,
                               const Log& log);
// The last version this instance read from `target`; empty when none was read.
std::string LastVersionRead(const MainState& state, const MacAddress& target);
// The version as the user sees it: two early builds get a release-candidate name, the device type
// and the device information line as they stand now; any other text is shown unchanged.
std::string FormatVersion(const MainState& state, const std::string& version);
// The "Get Version" request once the Upgrade tab has been read: query, then one box.
VersionOutcome GetVersion(MainState& state, Desk& desk, const Log& log);
