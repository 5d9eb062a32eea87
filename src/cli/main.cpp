// SPDX-License-Identifier: GPL-3.0-or-later
// vor-upgrade-cli: the utility's operations from a terminal or a script, without a window.
#include <variant>

#include "cli/commands.h"
#include "cli/request.h"
#include "common/standard_streams.h"

int main(int argc, char** argv) {
  EnsureStandardStreams();
  std::variant<Request, int> parsed = ParseCommandLine(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return RunRequest(std::get<Request>(parsed));
}
