// SPDX-License-Identifier: GPL-3.0-or-later
// vor-upgrade-cli: the utility's operations from a terminal or a script, without a window.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <variant>

#include "cli/commands.h"
#include "cli/output_streams.h"
#include "cli/request.h"
#include "common/signal_pipe.h"
#include "common/standard_streams.h"

namespace {

bool StdoutIsTerminal() {
#ifdef _WIN32
  return ::_isatty(1) != 0;
#else
  return ::isatty(1) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  EnsureStandardStreams();
  output::Install();
  std::variant<Request, int> parsed = ParseCommandLine(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return output::Finish(*status, false);
  const Request& request = std::get<Request>(parsed);
  // CSV stays exact for a file; on a terminal it is text for a person like the table.
  output::SetStdoutIsDocument(request.json || (request.csv && !StdoutIsTerminal()));
  const int status = RunRequest(request);
  return output::Finish(status, request.json, SignalPipe::Install().fd());
}
