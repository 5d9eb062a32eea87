// SPDX-License-Identifier: GPL-3.0-or-later
// Telling whether the process that wrote a record still runs, without trusting a reused pid.
#pragma once

#include <cstdint>
#include <string>

struct ProcessIdentity {
  std::int64_t pid = 0;
  // The boot and the start time of the process ("<boot id> <start ticks>" on Linux); empty where
  // the system gives neither, and then only the pid is compared.
  std::string start;
};

ProcessIdentity ThisProcess();

// False once that process has ended (or its pid now belongs to another process).
bool StillRuns(const ProcessIdentity& writer);
