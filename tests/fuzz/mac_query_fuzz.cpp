// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the MAC query reader: "%X:%X:%X:%X:%X:%X" at the start of query_address.tmp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextScanner scanner(std::string_view(reinterpret_cast<const char*>(data), size));
  std::array<std::uint32_t, 6> values{};
  const int converted = ScanColonList(scanner, values);
  if (converted < 0 || converted > 6) __builtin_trap();
  return 0;
}
