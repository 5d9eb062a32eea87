// SPDX-License-Identifier: GPL-3.0-or-later
// vor-upgrade-cli: the utility's operations from a terminal or a script, without a window.
#include <variant>

#include "cli/commands.h"
#include "cli/output_streams.h"
#include "cli/request.h"
#include "cli/signal_pipe.h"
#include "common/standard_streams.h"

int main(int argc, char** argv) {
  EnsureStandardStreams();
  output::Install();
  std::variant<Request, int> parsed = ParseCommandLine(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return output::Finish(*status, false);
  const Request& request = std::get<Request>(parsed);
  const int status = RunRequest(request);
  return output::Finish(status, request.json, SignalPipe::Install().fd());
}
