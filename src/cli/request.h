// SPDX-License-Identifier: GPL-3.0-or-later
// One invocation as the command line asked for it, checked before anything runs.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/mac_address.h"

struct Request {
  std::string command;  // interfaces, query-mac, version, upgrade, stations, diagnose, history
  std::string home;     // as given; empty: the current directory
  bool demo = false;    // --demo: the simulated toolchain of the user's demo folder is the home
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  bool assume_yes = false;
  bool no_history = false;  // record nothing in the operation history
  double member_timeout = 0;  // seconds; 0: members run as long as they take
  bool stop_on_failure = false;
  bool reinstall = false;   // upgrade: program a target already at the kit's version too
  bool json_seq = false;    // --json-seq: one JSON object per event on standard output
  bool json_document = false;  // history --json-document: the records inside an envelope
  std::string interface;  // device name or the list's number
  std::vector<MacAddress> a_targets;
  std::optional<MacAddress> b_target;
  std::string pe = "255";
  // How long to wait for a Kernel folder another instance works in; none: until it is free.
  std::optional<double> wait_seconds;  // the diagnostic's PE field as the window starts with it
  // history: the filter words as given (checked by the history), and CSV instead of the table.
  std::string history_mac;
  std::string history_since;
  std::string history_outcome;
  bool csv = false;
  bool history_bridges = false;  // history --bridges: one row per A target
};

// The request, or the exit status when the command line was handled already (--help,
// --version: 0) or refused (one line on standard error: 2).
std::variant<Request, int> ParseCommandLine(int argc, const char* const* argv);
