// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing typed target addresses and batch files.
#include "cli/mac_text.h"

#include <sys/stat.h>

#include <fstream>

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// A line of a batch file is never longer than this; a longer one is no address anyway.
constexpr std::size_t kMaxLine = 4096;
// How many addresses one batch may hold.
constexpr std::size_t kMaxTargets = 10000;

}  // namespace

std::optional<std::vector<MacAddress>> ReadTargetFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "the target file " + path + " is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the target file " + path;
    return std::nullopt;
  }
  std::vector<MacAddress> targets;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::optional<MacAddress> mac = ParseMacText(text);
    if (!mac) {
      error = path + ":" + std::to_string(number) + ": '" + std::string(text) +
              "' is not a MAC address";
      return std::nullopt;
    }
    if (targets.size() == kMaxTargets) {
      error = path + ": more than " + std::to_string(kMaxTargets) + " targets";
      return std::nullopt;
    }
    targets.push_back(*mac);
  }
  if (in.bad()) {
    error = "cannot read the target file " + path;
    return std::nullopt;
  }
  return targets;
}
