// SPDX-License-Identifier: GPL-3.0-or-later
// Running vor-upgrade-cli (or any program) as a child with its output on pipes, standard input
// from /dev/null, and an optional signal sent once its standard error shows something.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit status; 128 + N when a signal N ended it
  std::string out;
  std::string err;
  double seconds = 0;
  std::vector<std::string> ErrLines() const;
};

struct RunControl {
  // Once this says yes (given standard error so far), `signal` goes to the program, once.
  std::function<bool(const std::string&)> signal_when;
  int signal = 0;
  int timeout_seconds = 60;
  // With a prompt: standard input is a terminal, and `answer` is typed on it once standard error
  // shows `prompt`.
  std::string prompt;
  std::string answer;
};

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const RunControl& control = {});
ProgramRun RunCli(const std::vector<std::string>& args, const RunControl& control = {});

// Processes whose program is `executable` and that have not ended (zombies do not count).
std::vector<int> LiveProcessesOf(const std::string& executable);
