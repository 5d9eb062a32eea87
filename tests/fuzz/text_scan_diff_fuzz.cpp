// SPDX-License-Identifier: GPL-3.0-or-later
// Differential fuzzing of the scanf-style reader against the C library's sscanf in the C locale:
// %X, %s and %f must convert the same value and stop at the same character. Inputs of 256 digits
// or more are left out: there the reader deliberately keeps its own bounded arithmetic.
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_scan.h"

namespace {

bool TooManyDigits(std::string_view text) {
  std::size_t digits = 0;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) ++digits;
  }
  return digits >= 256;
}

void Check(bool same, const char* what, const std::string& text) {
  if (same) return;
  std::fprintf(stderr, "text_scan and sscanf disagree on %s for \"%s\"\n", what, text.c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int which = data[0] % 3;
  // sscanf sees a C string: the text ends at the first NUL.
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(std::strlen(text.c_str()));
  if (TooManyDigits(text)) return 0;
  TextScanner scanner(text);
  int used = -1;

  if (which == 0) {
    unsigned int value = 0;
    const bool ok = std::sscanf(text.c_str(), "%X%n", &value, &used) == 1;
    const std::optional<std::uint32_t> mine = scanner.Hex();
    Check(ok == mine.has_value(), "whether %X converts", text);
    if (!ok) return 0;
    Check(*mine == value, "the %X value", text);
  } else if (which == 1) {
    std::vector<char> word(text.size() + 1);
    const bool ok = std::sscanf(text.c_str(), "%s%n", word.data(), &used) == 1;
    const std::optional<std::string> mine = scanner.Word();
    Check(ok == mine.has_value(), "whether %s converts", text);
    if (!ok) return 0;
    Check(*mine == word.data(), "the %s word", text);
  } else {
    float value = 0;
    const bool ok = std::sscanf(text.c_str(), "%f%n", &value, &used) == 1;
    const std::optional<float> mine = scanner.Float();
    Check(ok == mine.has_value(), "whether %f converts", text);
    if (!ok) return 0;
    const bool same = std::isnan(value)
                          ? std::isnan(*mine) && std::signbit(*mine) == std::signbit(value)
                          : std::memcmp(&*mine, &value, sizeof value) == 0;
    Check(same, "the %f value", text);
  }
  Check(static_cast<std::size_t>(used) == text.size() - scanner.Rest().size(),
        "where the conversion stops", text);
  return 0;
}
