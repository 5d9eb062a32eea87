// SPDX-License-Identifier: GPL-3.0-or-later
// The platform side of RunTool: start a member on a terminal of its own and wait for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Desk;

// One member run: the path exactly as passed (a bare name is the file in the current directory)
// and the argument line exactly as the operation built it.
struct MemberCommand {
  std::string path;
  std::string args;

  // The argument line's words: a run of blanks separates like one, none is empty.
  std::vector<std::string> Words() const;
  // The command line as the toolchain sees it: the path in double quotes, a blank, the argument
  // line, nothing escaped.
  std::string CommandLine() const;
};

// How a started member ended: its status as RunTool gives it, whether a signal ended it, and
// whether it ended after the desk asked it to stop.
struct MemberExit {
  std::int32_t status = -1;
  bool signalled = false;
  bool stopped = false;
};

// Starts `command` in the current directory with the program's environment (TERM and LC_NUMERIC
// set for the member's terminal) and waits for it through the desk, which sees its terminal.
// nullopt when it cannot be started.
std::optional<MemberExit> StartAndWait(Desk& desk, const MemberCommand& command);
