// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX process backend's parts, open to tests and benchmarks: starting a member, on a terminal
// of its own or not, and the two ways of waiting for it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolchain/process.h"

class Desk;

namespace posix_process {

struct SpawnOptions {
  // Empty: the member shares our standard streams. Otherwise the slave of a pseudo-terminal: the
  // member leads a new session and process group with it as controlling terminal on fds 0-2.
  std::string terminal;
  // "NAME=value" entries; empty: this process's environment.
  std::vector<std::string> environment;
};

// posix_spawn of `path` exactly as given, argv = path + `words`, every fd above 2 closed, signal
// mask and dispositions reset. A text file that the kernel will not execute (no run permission, no
// #! line) is started as /bin/sh path words...; a binary never is. nullopt when nothing could be
// started.
std::optional<pid_t> Spawn(const std::string& path, const std::vector<std::string>& words,
                           const SpawnOptions& options = {});

// How the wait learns that the child has ended.
enum class Waiter {
  kPidfd,          // a pidfd, readable once the child has exited
  kWatcherThread,  // for kernels without pidfd_open: a thread blocked in waitid signals a pipe
};

// Waits for `pid` through `desk` (the event loop keeps running), reaps exactly that child and
// returns its status: a normal exit sign-extended from 8 bits, death by signal N as -(128 + N).
// kPidfd falls back to kWatcherThread when pidfd_open is unavailable. nullopt when the child
// cannot be reaped.
std::optional<std::int32_t> WaitForChild(Desk& desk, pid_t pid, Waiter waiter = Waiter::kPidfd);

// Starts `command` on a pseudo-terminal of its own and waits for it as WaitForChild does, while the
// desk sees its output, can type to it and can stop it. Whatever the member left running in its
// process group is killed once it has ended. Without a pseudo-terminal it runs on our streams.
std::optional<MemberExit> RunOnTerminal(Desk& desk, const MemberCommand& command,
                                        Waiter waiter = Waiter::kPidfd);

// A program run on the member's terminal in the member's place (a Windows member runs as Wine with
// a host program): what starts, what the desk is told, and what it adds to the stop and the status.
struct TerminalProgram {
  std::string program;
  std::vector<std::string> words;
  // Announced to the desk as the command line the toolchain sees.
  std::string command_line;
  // The terminal starts in raw mode (the program does its own echo and line editing).
  bool raw_terminal = false;
  // "NAME=value" entries set on top of the member's environment.
  std::vector<std::string> environment;
  // Called once the kill that follows an unheeded stop has been sent.
  std::function<void()> after_kill;
  // The status the operation sees, from the program's own and whether it was asked to stop.
  std::function<std::optional<std::int32_t>(std::optional<std::int32_t> own, bool stopped)> status;
};

// RunOnTerminal for such a program.
std::optional<MemberExit> RunProgramOnTerminal(Desk& desk, const TerminalProgram& run,
                                               Waiter waiter = Waiter::kPidfd);

// The tool status of a waitid result.
std::int32_t StatusFromCode(int code, int status);

}  // namespace posix_process
