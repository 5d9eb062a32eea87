// One invocation as the command line asked for it, checked before anything runs.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/mac_address.h"

struct Request {
  std::string command;  // interfaces, query-mac, version, upgrade, stations, diagnose
  std::string home;     // as given; empty: the current directory
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  bool assume_yes = false;
  bool stop_on_failure = false;
  std::string interface;  // device name or the list's number
  std::vector<MacAddress> a_targets;
  std::optional<MacAddress> b_target;
  std::string pe = "255";  // the diagnostic's PE field as the window starts with it
};

// The request, or the exit status when the command line was handled already (--help,
// --version: 0) or refused (one line on standard error: 2).
std::variant<Request, int> ParseCommandLine(int argc, const char* const* argv);
