// SPDX-License-Identifier: GPL-3.0-or-later
// Version and device information queries, and the text that shows a version.
#include "bridge/version.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/mac_address.h"
#include "bridge/hardware_config.h"
#include "common/text_scan.h"
#include "toolchain/kernel_folder.h"

namespace {

// These are the result files the scripts leave in the Kernel folder. Each query names its own to
// KernelFolder and reads them after leaving the folder.
constexpr char kVersionFile[] = "verinfo.txt";
constexpr char kDeviceTypeFile[] = "get_device_type.tmp";
constexpr char kDevInfoFile[] = "get_devinf.tmp";

constexpr char kVersionFailed[] = "Err: Can't get target's version.";
constexpr char kDeviceTypeFailed[] = "Err: Can't get target's device_type.";
constexpr char kDevInfoFailed[] = "Err: Can't get target's devinf.";

// The first line of a result file, fgets-like with room for `max_chars`; nullopt, after logging
// `failure`, when the file cannot be read.
std::optional<std::string> FirstLine(const KernelFolder& folder, const char* name,
                                     std::size_t max_chars, const Log& log, const char* failure) {
  std::optional<std::string> line = folder.ReadFirstLine(name, max_chars);
  if (!line) log(failure);
  return line;
}

std::string InterfaceAndMac(const MainState& state, const std::string& mac_text) {
  return " " + state.InterfaceIp + " " + mac_text;
}

// The two early builds that are shown under their release-candidate names.
std::optional<std::string_view> CandidateName(const std::string& version) {
  if (version == "1.7.1 Mar 30 2006 06:31:26") return "1.7.1RC9";
  if (version == "1.7.1 May 29 2006 05:29:06") return "1.7.1RC10";
  return std::nullopt;
}

// There is one entry per target. A second read of the same address overwrites its version, so
// LastVersionRead never sees two.
void RememberVersion(MainState& state, const MacAddress& target, const std::string& version) {
  for (auto& [mac, known] : state.VersionsRead) {
    if (mac == target) {
      known = version;
      return;
    }
  }
  state.VersionsRead.emplace_back(target, version);
}

}  // namespace

// Only the two builds CandidateName knows are rewritten. DevType goes in through std::to_string,
// so it appears in decimal, and DevInfo follows as stored, with any trailing newline.
std::string FormatVersion(const MainState& state, const std::string& version) {
  const std::optional<std::string_view> name = CandidateName(version);
  if (!name) return version;
  return " " + std::string(*name) + " [1.7.1-" + std::to_string(state.DevType) + "]" +
         "\n\nDevice Infomation:\n" + state.DevInfo;
}

std::string LastVersionRead(const MainState& state, const MacAddress& target) {
  for (const auto& [mac, version] : state.VersionsRead) {
    if (mac == target) return version;
  }
  return {};
}

VersionOutcome QueryVersion(MainState& state, Desk& desk, const std::string& mac_text,
                            const Log& log) {
  VersionOutcome outcome;
  // Preset so that every failure after the folder step, whether of the script or of the file,
  // reports the version step.
  outcome.failed = VersionStep::kVersion;
  log("get target's version :");
  // Cleared first, so a failed query leaves no version from an earlier target.
  state.VersionText.clear();
  KernelFolder folder(state.HomeDir, {kVersionFile}, log);
  if (!folder.Enter()) {
    log("Err: Can't change dir to " + folder.Path());
    outcome.failed = VersionStep::kFolder;
    return outcome;
  }
  outcome.member = folder.Run(desk, "version.bat", InterfaceAndMac(state, mac_text));
  folder.Leave();
  // Only a negative status stops here; a script ending with a positive status still has its file
  // read.
  if (outcome.member.status() < 0) {
    log(kVersionFailed);
    return outcome;
  }
  std::optional<std::string> line =
      FirstLine(folder, kVersionFile, kVersionChars, log, kVersionFailed);
  if (!line) return outcome;
  state.VersionText = std::move(*line);
  if (!state.VersionText.empty() && state.VersionText.back() == '\n') state.VersionText.pop_back();
  // An empty line, or one with ERROR anywhere in it, is a failure, and nothing is remembered for
  // the target then.
  if (state.VersionText.empty() || state.VersionText.find("ERROR") != std::string::npos) {
    log(kVersionFailed);
    return outcome;
  }
  if (state.VersionText == "0.0.1") state.VersionText = "1.2d or earlier";
  // A mac_text that does not parse leaves nothing remembered, but the query goes on.
  if (const std::optional<MacAddress> target = ParseMacText(mac_text)) {
    RememberVersion(state, *target, state.VersionText);
  }
  // Formatted with the device facts of the previous query: they are read afresh only below.
  log(FormatVersion(state, state.VersionText));
  log("Ok.");
  // The result is the device query's own outcome with the version added. A device failure returns
  // its step while the version is already set and remembered.
  VersionOutcome device = QueryDeviceInfo(state, desk, mac_text, log);
  device.version = state.VersionText;
  return device;
}

VersionOutcome QueryDeviceInfo(MainState& state, Desk& desk, const std::string& mac_text,
                               const Log& log) {
  VersionOutcome outcome;
  log("get target's info :");
  // Reset before any script runs, so a failure leaves type 0 and an empty line for FormatVersion
  // rather than the previous target's facts.
  state.DevInfo.clear();
  state.DevType = 0;
  KernelFolder folder(state.HomeDir, {kDeviceTypeFile, kDevInfoFile}, log);
  if (!folder.Enter()) {
    log("Err: Can't change dir to " + folder.Path());
    outcome.failed = VersionStep::kFolder;
    return outcome;
  }
  const std::string args = InterfaceAndMac(state, mac_text);
  // Both scripts run inside the folder before either file is read, and every path after Enter
  // calls Leave before returning.
  const MemberOutcome type_run = folder.Run(desk, "get_device_type.bat", args);
  if (type_run.status() < 0) {
    log(kDeviceTypeFailed);
    folder.Leave();
    // The failing run goes back with its step, so ToolchainMissing sees that run.
    return {VersionStep::kDeviceType, type_run};
  }
  const MemberOutcome info_run = folder.Run(desk, "get_devinf.bat", args);
  if (info_run.status() < 0) {
    log(kDevInfoFailed);
    folder.Leave();
    return {VersionStep::kDeviceInformation, info_run};
  }
  folder.Leave();

  // Scripts that succeeded but left no type file still fail the device-type step.
  const std::optional<std::string> type_file = folder.Read(kDeviceTypeFile);
  if (!type_file) {
    log(kDeviceTypeFailed);
    return {VersionStep::kDeviceType, type_run};
  }
  TextScanner type_scanner(*type_file);
  // A file without a number is no failure: the type stays 0.
  if (const std::optional<std::uint32_t> type = type_scanner.Hex()) {
    // Only the low eight bits are kept: a value of 0x1A3 gives 0xA3.
    state.DevType = static_cast<std::uint8_t>(*type & 0xFFu);
  }
  log("device_type = 0x" + ByteText(state.DevType));

  // State keeps the line as read, for FormatVersion and the hardware field; only the outcome's
  // copy loses its newline.
  std::optional<std::string> info =
      FirstLine(folder, kDevInfoFile, kDevInfoChars, log, kDevInfoFailed);
  if (!info) return {VersionStep::kDeviceInformation, info_run};
  state.DevInfo = std::move(*info);
  log("devinf = " + state.DevInfo);
  log("Ok.");
  outcome.device_type = state.DevType;
  outcome.device_information = state.DevInfo;
  if (!outcome.device_information.empty() && outcome.device_information.back() == '\n') {
    outcome.device_information.pop_back();
  }
  outcome.hardware = TargetHardwareConfig(state.DevInfo);
  return outcome;
}

VersionOutcome GetVersion(MainState& state, Desk& desk, const Log& log) {
  VersionOutcome outcome = QueryVersion(state, desk, DashForm(state.UpgradeMac), log);
  if (!outcome) {
    desk.ShowError("Can't get target's version", "Error");
    return outcome;
  }
  // Shown through FormatVersion after the device query, so the box carries this target's device
  // facts, unlike the log line QueryVersion wrote.
  desk.ShowResult("Current Version is " + FormatVersion(state, state.VersionText), "Success");
  return outcome;
}
