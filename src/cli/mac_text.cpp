// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing typed target addresses and batch files.
#include "cli/mac_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// A batch file larger than this is not a list of addresses (10,000 of them take 180 KiB); reading
// stops there, so /dev/zero or a huge file is refused without filling memory.
constexpr std::size_t kMaxBytes = 1 << 20;
// How many addresses one batch may hold.
constexpr std::size_t kMaxTargets = 10000;

// A line as a message shows it: control characters and bytes outside ASCII escaped, so a NUL does
// not cut the message and a byte-order mark or a look-alike character does not hide in it.
std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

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
  std::string content(kMaxBytes + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    const auto lines = std::count(content.begin(), content.end(), '\n');
    error = path + ":" + std::to_string(lines + 1) + ": cannot be read";
    return std::nullopt;
  }
  if (content.size() > kMaxBytes) {
    error = "the target file " + path + " is larger than 1 MiB; a batch holds at most " +
            std::to_string(kMaxTargets) + " targets";
    return std::nullopt;
  }
  std::string_view rest = content;
  // Editors on Windows start UTF-8 files with a byte-order mark.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::vector<MacAddress> targets;
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.find('\0') != std::string_view::npos) {
      error = path + ":" + std::to_string(number) + ": '" + Shown(Trimmed(line)) +
              "' holds a NUL byte";
      return std::nullopt;
    }
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::optional<MacAddress> mac = ParseMacText(text);
    if (!mac) {
      error = path + ":" + std::to_string(number) + ": '" + Shown(text) +
              "' is not a MAC address";
      return std::nullopt;
    }
    if (targets.size() == kMaxTargets) {
      error = path + ": more than " + std::to_string(kMaxTargets) + " targets";
      return std::nullopt;
    }
    targets.push_back(*mac);
  }
  return targets;
}
