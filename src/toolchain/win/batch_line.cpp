// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a batch member's command line against cmd's special characters.
#include "toolchain/win/batch_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace win {
namespace {

// ! expands variables where delayed expansion is on; , ; = separate words like a blank, so
// "1,2;3=4" would reach the member as four arguments and push the ones after it out of place.
constexpr std::string_view kArgumentSpecials = "&|<>^%\"()!,;=\r\n";
constexpr std::string_view kQuotedSpecials = "%\"\r\n";

bool EndsWithFolded(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string Shown(char c) {
  if (c == '\r') return "a carriage return";
  if (c == '\n') return "a line break";
  return std::string("'") + c + "'";
}

}  // namespace

bool IsBatchFile(const std::string& path) {
  return EndsWithFolded(path, ".bat") || EndsWithFolded(path, ".cmd");
}

std::optional<std::string> UnsafeCommandLine(const std::string& path, const std::string& args) {
  if (path.find('\0') != std::string::npos || args.find('\0') != std::string::npos) {
    return "Err: The command line for " + path + " holds a NUL character; it was not run.";
  }
  if (!IsBatchFile(path)) return std::nullopt;
  const std::size_t in_args = args.find_first_of(kArgumentSpecials);
  if (in_args != std::string::npos) {
    return "Err: The arguments for " + path + " hold " + Shown(args[in_args]) +
           ", which the Windows command interpreter would act on (& | < > ^ % \" ( ) ! , ; = and "
           "line breaks are refused); it was not run.";
  }
  const std::size_t in_path = path.find_first_of(kQuotedSpecials);
  if (in_path != std::string::npos) {
    return "Err: The path " + path + " holds " + Shown(path[in_path]) +
           ", which the Windows command interpreter would act on; it was not run.";
  }
  return std::nullopt;
}

}  // namespace win
