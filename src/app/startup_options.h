// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the window: the program's own options, with Qt's passed on.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Exit statuses of a start that ends before the window.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct StartupOptions {
  // Set when the start ends here: the text for standard output or error and the status.
  std::optional<int> exit_status;
  std::string message;  // printed to standard output for status 0, else to standard error
  // -C DIR / --home DIR, as given.
  std::optional<std::string> home;
  // --member-timeout SECONDS: this start's member time limit (else the setting's, if any).
  std::optional<std::chrono::milliseconds> member_timeout;
  // --demo: the simulated toolchain laid out in the user's demo folder is the home folder.
  bool demo = false;
  // --no-history: operations are not recorded (the History dialog still reads the file).
  bool no_history = false;
  // The arguments left for Qt (the program name and Qt's own options such as -platform).
  std::vector<std::string> qt_arguments;
};

// Parses the command line (argv[0] first). Qt's own options (-platform NAME, -style NAME, ...) are
// passed on untouched; --help and --version end the start with status 0; an unknown option or a
// stray argument ends it with a message and status 2.
StartupOptions ParseStartupOptions(const std::vector<std::string>& argv);

// The name of a Qt option written as -name, --name, -name=value or --name=value; empty otherwise.
// `has_inline_value` tells whether the value came with it after '='.
std::string QtOptionName(const std::string& arg, bool& has_inline_value);
