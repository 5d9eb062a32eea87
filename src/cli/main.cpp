// SPDX-License-Identifier: GPL-3.0-or-later
// vor-upgrade-cli: the utility's operations from a terminal or a script, without a window.
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/request.h"
#include "common/standard_streams.h"
#include "demo/demo_kernel.h"

int main(int argc, char** argv) {
  EnsureStandardStreams();
  std::variant<Request, int> parsed = ParseCommandLine(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  Request& request = std::get<Request>(parsed);
  if (request.demo) {
    const DemoHome demo = PrepareDemo(RunningProgramPath(), [](const char* name) {
      const char* value = std::getenv(name);
      return value ? std::optional<std::string>(value) : std::nullopt;
    });
    if (!demo.error.empty()) {
      std::fprintf(stderr, "vor-upgrade-cli: %s\n", demo.error.c_str());
      return kExitToolchain;
    }
    request.home = demo.folder;
    if (!request.quiet) std::fprintf(stderr, "%s\n", kDemoLogLine);
  }
  return RunRequest(request);
}
