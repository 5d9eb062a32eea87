// SPDX-License-Identifier: GPL-3.0-or-later
// vor-upgrade-cli: the utility's operations from a terminal or a script, without a window.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/output_streams.h"
#include "cli/request.h"
#include "common/signal_pipe.h"
#include "common/standard_streams.h"
#include "demo/demo_kernel.h"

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
  Request& request = std::get<Request>(parsed);
  // CSV stays exact for a file; on a terminal it is text for a person like the table.
  // Events are documents too, one a line.
  const bool document = request.json || request.json_seq;
  output::SetStdoutIsDocument(document || (request.csv && !StdoutIsTerminal()));
  if (request.demo) {
    const DemoHome demo = PrepareDemo(RunningProgramPath(), [](const char* name) {
      const char* value = std::getenv(name);
      return value ? std::optional<std::string>(value) : std::nullopt;
    });
    if (!demo.error.empty()) {
      std::fprintf(stderr, "vor-upgrade-cli: %s\n", demo.error.c_str());
      return output::Finish(kExitToolchain, document);
    }
    request.home = demo.folder;
    if (!request.quiet) std::fprintf(stderr, "%s\n", kDemoLogLine);
  }
  const int status = RunRequest(request);
  return output::Finish(status, document, SignalPipe::Install().fd());
}
