// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary member output to the console's terminal screen, cut into writes where the input
// says, with the terminal's answers collected: any byte sequence a member prints must leave the
// screen (and libvterm under it) defined.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/terminal_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut: writes of 1 to 16 bytes, or one write.
  const std::size_t cut = data[0] % 17;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  TerminalScreen screen(6, 20, 8);
  std::size_t answered = 0;
  screen.SetOutput([&answered](std::string_view bytes) { answered += bytes.size(); });
  if (cut == 0) {
    screen.Feed(rest);
  } else {
    for (std::size_t at = 0; at < rest.size(); at += cut) screen.Feed(rest.substr(at, cut));
  }
  // Read everything back, as the view does when it paints.
  for (std::uint64_t line = screen.FirstLine(); line < screen.EndLine(); ++line) {
    // A cell holds one character: at most four bytes of UTF-8 each.
    if (screen.LineText(line).size() > 20 * 4) __builtin_trap();
  }
  screen.Reset();
  screen.Feed(rest);
  return 0;
}
