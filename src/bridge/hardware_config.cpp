// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the hardware field of a device information line.
#include "bridge/hardware_config.h"

#include <cstddef>
#include <optional>

#include "common/text_scan.h"

namespace {

// The field between "hw=" and " pin=". Positions count from 1 with 0 for a missing marker, so a
// line without "hw=" yields the text from its third character on.
std::string_view HardwareField(std::string_view line) {
  const std::size_t hw = line.find("hw=");
  const std::size_t pin = line.find(" pin=");
  const std::ptrdiff_t h = hw == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(hw) + 1;
  const std::ptrdiff_t p = pin == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(pin) + 1;
  const std::ptrdiff_t start = h + 2;  // zero-based index of position h + 3
  const std::ptrdiff_t length = p - (h + 3);
  if (length <= 0 || start >= static_cast<std::ptrdiff_t>(line.size())) return {};
  return line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

}  // namespace

std::string TargetHardwareConfig(std::string_view devinf_line) {
  // The field is scanned as "%s %s #%s".
  TextScanner scanner(HardwareField(devinf_line));
  const std::optional<std::string> first = scanner.Word();
  if (!first) return {};
  const std::optional<std::string> second = scanner.Word();
  if (!second) return *first;
  scanner.SkipSpace();
  if (!scanner.Literal('#')) return *first;
  const std::optional<std::string> third = scanner.Word();
  if (!third) return *first;
  return *first + "_" + *second + "_" + *third;
}
