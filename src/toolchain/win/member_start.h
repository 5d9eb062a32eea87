// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a member the Windows way: CreateProcessW with the command line as composed, inside a
// job object, so that ending the job ends everything the member started.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "toolchain/win/unique_handle.h"

namespace win {

// The status a stopped member ends with: the one Windows gives a console program ended by Ctrl+C.
// Read as signed it is negative, so every operation takes a stopped member as failed.
constexpr UINT kStoppedStatus = 0xC000013A;

struct StartedMember {
  UniqueHandle process;
  // Null when the system refused a job (a program already in a job that forbids nesting); the
  // member is then stopped one process at a time. Closing it ends what the member left running.
  UniqueHandle job;
};

// Starts `command_line` (UTF-8: the program in double quotes, a blank, the argument line) in the
// current directory with this program's environment and inherited handles. Windows takes the
// program from the first quoted token and starts a batch file through cmd. nullopt when it cannot
// be started.
std::optional<StartedMember> StartInJob(const std::string& command_line);

// Ends the member's job, or its process alone without a job, with the stopped status.
void EndMember(const StartedMember& member);

// The member's exit status once it has ended, read as signed; nullopt when it cannot be read.
std::optional<std::int32_t> ExitStatus(const StartedMember& member);

}  // namespace win
