// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the station list reader of get_stations.tmp.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diag/remote_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  // Each station takes at least "0:0:0:0:0:0" (11 characters) of the file.
  if (ParseStationList(content).size() > size / 11) __builtin_trap();
  return 0;
}
