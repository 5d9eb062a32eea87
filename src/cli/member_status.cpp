// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's text and the carriage-return filter.
#include "cli/member_status.h"

std::string MemberName(const std::string& command_line) {
  std::string word;
  std::size_t i = 0;
  if (!command_line.empty() && command_line[0] == '"') {
    const std::size_t end = command_line.find('"', 1);
    // An unclosed quote takes the rest of the line as the name.
    word = command_line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    i = command_line.find(' ');
    word = command_line.substr(0, i);
  }
  // Both separators count, so "tools\flash.bat -v" and "tools/flash.bat -v" both give "flash.bat".
  const std::size_t slash = word.find_last_of("/\\");
  return slash == std::string::npos ? word : word.substr(slash + 1);
}

std::string StatusLineText(const std::string& operation, const std::string& command_line,
                           std::chrono::seconds elapsed, std::size_t columns) {
  std::string name = MemberName(command_line);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Only control bytes are replaced; bytes from 0x80 up pass, so UTF-8 names stay readable.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  const long long seconds = elapsed.count();
  // For 65 seconds: "1:" then "0" then "5", giving "1:05".
  std::string clock = std::to_string(seconds / 60) + ":";
  if (seconds % 60 < 10) clock += "0";
  clock += std::to_string(seconds % 60);
  std::string line = "vor-upgrade-cli " + operation + ": " + name + " running, " + clock;
  // With 0 or 1 columns the room is 0 and the line comes back empty.
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  if (line.size() > room) {
    line.resize(room);
    // Never leave half of a UTF-8 sequence at the cut.
    std::size_t start = line.size();
    while (start > 0 && (static_cast<unsigned char>(line[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      const auto lead = static_cast<unsigned char>(line[start - 1]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      // If a cut leaves E2 82 of a three-byte sequence, 2 bytes remain but 3 are needed, so the
      // line ends before E2.
      if (line.size() - (start - 1) < length) line.resize(start - 1);
    }
  }
  return line;
}

std::string CarriageReturnLines::Feed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // A pending CR carries across Feed calls, so a CR LF pair split between chunks still yields
    // one newline: "50%\r60%\r\n" gives "50%\n60%\n".
    if (pending_cr_) {
      pending_cr_ = false;
      out += '\n';
      if (c == '\n') continue;
    }
    if (c == '\r') {
      pending_cr_ = true;
    } else {
      out += c;
    }
  }
  return out;
}

std::string CarriageReturnLines::Finish() {
  if (!pending_cr_) return {};
  pending_cr_ = false;
  return "\n";
}
