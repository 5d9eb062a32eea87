// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware configuration check before a download.
#include "upgrade/hardware_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/kit.h"
#include "toolchain/files.h"
#include "toolchain/kernel_folder.h"

namespace {

constexpr char kDevInfoFile[] = "get_devinf.tmp";

// Folds only ASCII A-Z, so every other byte must match exactly; for example "Ab1" equals "aB1".
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Only kMatches and kAccepted give true; a declined or unread configuration gives false.
bool CheckHardwareConfig(MainState& state, Desk& desk, const std::string& mac_text,
                         const Log& log) {
  const HardwareVerdict verdict = CheckHardware(state, desk, mac_text, log).verdict;
  return verdict == HardwareVerdict::kMatches || verdict == HardwareVerdict::kAccepted;
}

HardwareOutcome CheckHardware(MainState& state, Desk& desk, const std::string& mac_text,
                              const Log& log) {
  HardwareOutcome outcome;
  // Building the folder removes any earlier get_devinf.tmp, or marks it stale so that Read refuses
  // it, so an older device's line is never taken as this one's.
  KernelFolder folder(state.HomeDir, {kDevInfoFile}, log);
  if (!folder.Enter()) {
    log("Err: Can't change dir to " + folder.Path() + ", hardware configuration not read.");
    return outcome;
  }
  outcome.member = folder.Run(desk, "get_devinf.bat", " " + state.InterfaceIp + " " + mac_text);
  // Leave comes before reading, since Read opens "Kernel/" relative to the home directory.
  folder.Leave();
  const std::int32_t status = outcome.member.status();
  const std::string status_text = "(status " + std::to_string(status) + ")";
  // A stopped member ends with kStoppedStatus, which is negative when read as signed, so it lands
  // here; the verdict stays kNotRead.
  if (status < 0) {
    // -1 is also what the runner returns when the member cannot be started at all.
    log(status == -1 ? "Err: get_devinf.bat could not run or failed " + status_text + "."
                     : "Err: get_devinf.bat failed " + status_text + ".");
    return outcome;
  }
  std::optional<std::string> line = folder.ReadFirstLine(kDevInfoFile, kDevInfoChars);
  if (!line) {
    log("Err: get_devinf.bat " + status_text + " left no readable " + folder.Path() +
        files::kSeparator + kDevInfoFile + ".");
    return outcome;
  }
  // The empty line is only logged, not returned on, so it still goes through the comparison and
  // the question below.
  if (line->empty()) {
    log("Err: get_devinf.bat " + status_text + " left an empty " + folder.Path() +
        files::kSeparator + kDevInfoFile + ".");
  }
  // An empty file is an empty line: an earlier device's line must never be checked in its place.
  state.DevInfo = std::move(*line);

  const std::string target = TargetHardwareConfig(state.DevInfo);
  // Recorded before the comparison, so a mismatch still reports what the target holds.
  outcome.hardware = target;
  if (EqualIgnoringCase(target, kKitHardwareConfig)) {
    outcome.verdict = HardwareVerdict::kMatches;
    return outcome;
  }
  const std::string text =
      "Download the new firmware with hardware configuration = " + std::string(kKitHardwareConfig) +
      " into the target which hardware configuration =" + target + " ?";
  // The technician's answer alone decides between kAccepted and kDeclined.
  outcome.verdict = desk.AskYesNo(text, "Warning: hardware configuration doesn't match")
                        ? HardwareVerdict::kAccepted
                        : HardwareVerdict::kDeclined;
  return outcome;
}
