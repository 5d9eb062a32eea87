// SPDX-License-Identifier: GPL-3.0-or-later
// Running one toolchain member and the two existence tests.
#pragma once

#include <cstdint>
#include <string>

class Desk;

// What happened to a member.
enum class MemberEnd {
  kExited,      // it ran and exited by itself
  kNotFound,    // no such file (or a directory of that name): nothing was started
  kNotStarted,  // the file is there but could not be started
  kStopped,     // it ended after we asked it to stop (console Stop, a quit signal, Ctrl+C)
  kSignalled,   // a signal we did not send ended it
};

struct MemberOutcome {
  MemberEnd end = MemberEnd::kNotStarted;
  // The exit status as signed: a normal exit sign-extended from 8 bits on POSIX, the 32-bit code
  // on Windows; death by signal N as -(128 + N); -1 when nothing ran.
  std::int32_t code = -1;

  // The status as the operations compare it: `code`, whatever the end.
  std::int32_t status() const { return code; }
  bool Missing() const { return end == MemberEnd::kNotFound; }
  bool operator==(const MemberOutcome&) const = default;
};

// Runs the member `path` (a bare name is the file in the current directory) with the
// whitespace-separated words of `args`, in the current directory, and waits for it through the
// desk. A missing member (or a directory of that name) shows "Err: Can't find " + path first.
MemberOutcome RunTool(Desk& desk, const std::string& path, const std::string& args);

// True when `path` names an existing entry that is not a directory.
bool IsPlainFile(const std::string& path);
// True when `path` names an existing directory.
bool IsFolder(const std::string& path);
