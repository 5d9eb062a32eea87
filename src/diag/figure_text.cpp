// SPDX-License-Identifier: GPL-3.0-or-later
// Shortest round-trip text with to_chars, and the fit to a field.
#include "diag/figure_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// "1.2e+05" -> "1.2E5", "1e-04" -> "1E-4"; text without an exponent unchanged.
std::string PlainExponent(const std::string& text) {
  // Finds the exponent after 'e', skips its sign and its leading zeros, and keeps a "-" only for a
  // negative one; an all-zero exponent becomes "0". "1.2e+05": the digits start at 5, the first
  // non-zero at 6, giving "1.2E5".
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  const bool negative = text[e + 1] == '-';
  std::size_t digits = e + 1;
  if (text[digits] == '-' || text[digits] == '+') ++digits;
  const std::size_t first = text.find_first_not_of('0', digits);
  const std::string exponent = first == std::string::npos ? "0" : text.substr(first);
  return text.substr(0, e) + (negative ? "E-" : "E") + exponent;
}

// The number of significant digits a fixed or scientific text shows; 0 for a zero.
std::size_t SignificantDigits(const std::string& text) {
  // Stops at 'E' so exponent digits never count, skips the sign and the point, and skips zeros
  // until the first non-zero digit; trailing zeros do count, so "1.20" gives 3 and "0.000" gives
  // 0.
  std::size_t count = 0;
  bool leading = true;
  for (char c : text) {
    if (c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  return count;
}

}  // namespace

std::string FigureText(float value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Returning early keeps the sign of -0 out of the text.
  if (value == 0) return "0";  // also -0
  char buffer[64];
  // to_chars with no format writes the shortest text that reads back as the same float, in
  // whichever of fixed or scientific is shorter.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return PlainExponent(std::string(buffer, result.ptr));
}

std::optional<double> FigureNumber(const std::string& text) {
  std::string plain = text;
  // from_chars reads only a lower-case 'e' as the exponent, so FigureText's "E" is turned back
  // first.
  for (char& c : plain) {
    if (c == 'E') c = 'e';
  }
  double value = 0;
  const char* end = plain.data() + plain.size();
  const std::from_chars_result result = std::from_chars(plain.data(), end, value);
  // A partial read (trailing characters), an out-of-range value, or an infinity or NaN spelled in
  // the text all give nullopt.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FitFigure(const std::string& full, std::size_t width) {
  if (full.size() <= width) return full;
  const std::optional<double> number = FigureNumber(full);
  // Text that is not a finite number, such as "NAN" or "-INF", is returned as it is even when too
  // long.
  if (!number) return full;
  const double x = *number;
  char buffer[400];
  std::string fixed;
  // The most decimals that fit; a non-zero value must not round to a zero.
  for (int decimals = static_cast<int>(width); decimals >= 0; --decimals) {
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, x,
                                                      std::chars_format::fixed, decimals);
    const std::string text(buffer, result.ptr);
    // Fewer decimals only shorten the text, so the first fitting text is the best fixed one; it is
    // dropped when it rounds to zeros. "0.000123" at width 5: decimals 3 gives "0.000", so no
    // fixed text.
    if (text.size() > width) continue;
    if (SignificantDigits(text) > 0) fixed = text;
    break;
  }
  std::string scientific;
  // Counts decimals down until the text fits; if even zero decimals do not fit, the one-digit text
  // stays. "0.000123": "1E-4" fits, "1.2E-4" does not.
  for (int decimals = static_cast<int>(width); decimals >= 0; --decimals) {
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, x,
                                                      std::chars_format::scientific, decimals);
    scientific = PlainExponent(std::string(buffer, result.ptr));
    if (scientific.size() <= width) break;
  }
  if (fixed.empty()) return scientific;
  if (scientific.size() > width) return fixed;
  // "31.23456" at width 5: fixed "31.23" (4 digits) beats scientific "3.1E1" (2).
  return SignificantDigits(scientific) > SignificantDigits(fixed) ? scientific : fixed;
}

std::string ShownFigure(float value) { return FitFigure(FigureText(value)); }
