// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a pseudo-terminal for a member and composing the member's environment.
#include "toolchain/linux/terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <string_view>

extern char** environ;

namespace posix_process {
namespace {

// The part before the first '='. An entry without '=' is all name, since find gives npos and
// substr then takes everything.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

// The master is non-blocking and close-on-exec. Sizes of zero or below become 25 rows by 80
// columns. A failed window-size ioctl is ignored, and the terminal is still returned.
std::optional<PseudoTerminal> OpenPseudoTerminal(const TerminalSpec& spec) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return std::nullopt;
  }
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return std::nullopt;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(spec.rows > 0 ? spec.rows : 25);
  size.ws_col = static_cast<unsigned short>(spec.columns > 0 ? spec.columns : 80);
  ::ioctl(master.get(), TIOCSWINSZ, &size);
  return PseudoTerminal{std::move(master), name};
}

// If tcgetattr fails, the terminal keeps its mode.
void MakeRaw(int master) {
  termios mode{};
  if (::tcgetattr(master, &mode) != 0) return;
  ::cfmakeraw(&mode);
  ::tcsetattr(master, TCSANOW, &mode);
}

// Suppose the input has LC_ALL=de_DE.UTF-8, LANG=en_US.UTF-8 and LC_TIME=x. The result is
// LANG=de_DE.UTF-8 and LC_NUMERIC=C. Without LC_ALL, LANG and LC_TIME stay, and only LC_NUMERIC is
// replaced.
std::vector<std::string> MemberEnvironment(const std::vector<std::string>& inherited,
                                           const std::string& term) {
  std::string all;  // LC_ALL overrides every category, LC_NUMERIC included
  for (const std::string& entry : inherited) {
    // A later LC_ALL entry overrides an earlier one. An empty value counts as unset.
    if (NameOf(entry) == "LC_ALL") all = entry.substr(entry.find('=') + 1);
  }
  std::vector<std::string> env;
  for (const std::string& entry : inherited) {
    const std::string_view name = NameOf(entry);
    if (name == "LC_NUMERIC" || name == "LC_ALL" || (name == "TERM" && !term.empty())) continue;
    // Under LC_ALL the other categories and LANG had no say; LANG takes LC_ALL's place.
    if (!all.empty() && (name == "LANG" || name.starts_with("LC_"))) continue;
    env.push_back(entry);
  }
  if (!all.empty()) env.push_back("LANG=" + all);
  env.push_back("LC_NUMERIC=C");
  if (!term.empty()) env.push_back("TERM=" + term);
  return env;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  // environ may be null; the walk stops at its terminating null pointer.
  for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
  return env;
}

}  // namespace posix_process
