// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the link diagnostic's reader of snr.tmp and the figures it shows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "diag/link_diagnostic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const SnrLine line = ParseSnrFile(content);
  if (line.converted < 0 || line.converted > 5) __builtin_trap();
  // A shown figure fits its field whatever the value (NaN and infinities included); only a negative
  // value too small for one digit in five characters takes six.
  if (ShownFigure(line.snr).size() > 6 || ShownFigure(line.per).size() > 6) __builtin_trap();
  // The whole text reads back as the single-precision value the file gave.
  for (float value : {line.snr, line.per}) {
    if (!std::isfinite(value)) continue;
    const std::optional<double> back = FigureNumber(FigureText(value));
    if (!back || static_cast<float>(*back) != value) __builtin_trap();
  }
  if (FigureText(line.snr).empty()) __builtin_trap();
  return 0;
}
