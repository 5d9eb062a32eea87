// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the version reader: verinfo.txt's first line as QueryVersion reads it, and the text that
// shows it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/main_state.h"
#include "common/text_scan.h"
#include "bridge/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextScanner scanner(text);
  std::string line = scanner.ReadLine(kVersionChars);
  if (line.size() > kVersionChars) __builtin_trap();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  MainState state;
  state.DevInfo = std::string(text.substr(0, kDevInfoChars));
  state.DevType = size > 0 ? data[0] : 0;
  const std::string shown = FormatVersion(state, line);
  // Only the two early builds are renamed; every other line shows as it was read.
  if (shown != line && shown.rfind(" 1.7.1RC", 0) != 0) __builtin_trap();
  return 0;
}
