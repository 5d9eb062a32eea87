// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the simulator's bench file reader, and that a firmware edit of a parsed bench parses
// again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::optional<Bench> bench =
      ParseBench(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!bench) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();  // every refusal names its line
    return 0;
  }
  for (const ATarget& target : bench->targets) {
    const std::optional<std::string> edited =
        bench->WithFirmware(target.mac, "2.7.3 Dec 21 2006 00:25:10");
    if (!edited) __builtin_trap();
    std::string again_error;
    if (!ParseBench(*edited, again_error)) __builtin_trap();
  }
  return 0;
}
