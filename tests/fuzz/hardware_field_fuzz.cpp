// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the hardware field reader: the device information line's "hw=... pin=" field turned into
// a configuration text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/main_state.h"
#include "common/text_scan.h"
#include "upgrade/hardware_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextScanner scanner(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string line = scanner.ReadLine(kDevInfoChars);
  const std::string config = TargetHardwareConfig(line);
  // The configuration is built from the line's own words: never longer than the line, and free of
  // white space.
  if (config.size() > line.size()) __builtin_trap();
  if (config.find_first_of(" \t\n\r\v\f") != std::string::npos) __builtin_trap();
  return 0;
}
