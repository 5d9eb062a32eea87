// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the device type reader: the %X number at the start of get_device_type.tmp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/text_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextScanner scanner(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t before = scanner.Rest().size();
  const std::optional<std::uint32_t> type = scanner.Hex();
  // The cursor only ever moves forward, and only over what was converted or skipped.
  if (scanner.Rest().size() > before) __builtin_trap();
  if (!type && !scanner.AtEnd() && scanner.Rest().size() == before && before > 0) {
    const char c = scanner.Rest().front();
    if (c == ' ' || c == '\t' || c == '\n') __builtin_trap();  // white space is always skipped
  }
  return 0;
}
