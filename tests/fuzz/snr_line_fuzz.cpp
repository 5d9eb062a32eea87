// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the link diagnostic's reader of snr.tmp and the figures it shows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diag/link_diagnostic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const SnrLine line = ParseSnrFile(content);
  if (line.converted < 0 || line.converted > 5) __builtin_trap();
  // A shown figure fits its field whatever the value (NaN and infinities included).
  if (ShownFigure(line.snr).size() > 5 || ShownFigure(line.per).size() > 5) __builtin_trap();
  if (FigureText(line.snr).empty()) __builtin_trap();
  return 0;
}
