// SPDX-License-Identifier: GPL-3.0-or-later
// A member's pseudo-terminal and environment: the master side stays with the utility, the member
// opens the slave by name as its controlling terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/desk.h"
#include "common/unique_fd.h"

namespace posix_process {

struct PseudoTerminal {
  UniqueFd master;         // non-blocking, close-on-exec
  std::string slave_path;  // for example /dev/pts/7
};

// A new pseudo-terminal of `spec`'s size. nullopt when the system has none to give.
std::optional<PseudoTerminal> OpenPseudoTerminal(const TerminalSpec& spec);

// Puts the terminal of `master` in raw mode: bytes reach the member as typed, without echo, line
// editing or signals, for a member that does all that itself (Wine's console, as Windows does).
void MakeRaw(int master);

// The member's environment: `inherited` ("NAME=value" entries) with TERM set to `term` (kept when
// empty) and numbers formatted the C way, so the figures a member writes read as they are meant
// whatever the user's locale. Every other category keeps what it had, also under LC_ALL.
std::vector<std::string> MemberEnvironment(const std::vector<std::string>& inherited,
                                           const std::string& term);

// This process's environment as "NAME=value" entries.
std::vector<std::string> CurrentEnvironment();

}  // namespace posix_process
