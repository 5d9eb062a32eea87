// SPDX-License-Identifier: GPL-3.0-or-later
// The history subcommand over the history module's own command, or its absence.
#include "cli/history_command.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "cli/exit_status.h"
#include "cli/record.h"
#include "common/kit.h"

#ifdef VOR_HAVE_HISTORY
#include "history/export.h"

int RunHistoryRequest(const Request& request) {
  HistoryCommand command;
  command.mac = request.history_mac;
  command.since = request.history_since;
  command.outcome = request.history_outcome;
  command.bridges = request.history_bridges;
  if (request.json) command.format = HistoryFormat::kJson;
  if (request.csv) command.format = HistoryFormat::kCsv;
  // The envelope the command line's other documents have.
  if (request.json_document) {
    command.envelope = {{"schema", kRecordSchema},
                        {"program", "vor-upgrade-cli"},
                        {"version", std::string(kUtilityVersion)}};
  }
  // Reading works with --no-history too: it only stops this run from recording.
  // Through the C streams, which the command line keeps from blocking and checks for failed
  // writes (a full disk, a closed pipe).
  std::ostringstream out, err;
  const int status = RunHistoryCommand(HistoryOptions{}, command, out, err);
  const std::string err_text = err.str(), out_text = out.str();
  std::fwrite(err_text.data(), 1, err_text.size(), stderr);
  std::fwrite(out_text.data(), 1, out_text.size(), stdout);
  return status;
}
#else
int RunHistoryRequest(const Request&) {
  std::fprintf(stderr, "vor-upgrade-cli: the operation history is not available in this build\n");
  return kExitFailed;
}
#endif
