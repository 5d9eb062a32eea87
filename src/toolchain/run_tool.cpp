// SPDX-License-Identifier: GPL-3.0-or-later
// RunTool and the existence tests: platform-neutral, the start and wait are the backend's.
#include "toolchain/run_tool.h"

#include <string_view>
#include <vector>

#include "common/desk.h"
#include "common/text_scan.h"
#include "toolchain/files.h"
#include "toolchain/process.h"

// Blanks are skipped, then a run of non-blanks becomes one word: "  a  b " gives "a" and "b"; an
// empty line gives none.
std::vector<std::string> MemberCommand::Words() const {
  const std::string_view line = args;
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsWhiteSpace(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsWhiteSpace(line[i])) ++i;
    // A trailing run of blanks leaves start equal to i, so no empty word is added.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string MemberCommand::CommandLine() const { return "\"" + path + "\" " + args; }

// The existence test comes first, so a missing member or a directory of that name is reported here
// and never handed to the backend.
MemberOutcome RunTool(Desk& desk, const std::string& path, const std::string& args) {
  if (!IsPlainFile(path)) {
    desk.ShowError("Err: Can't find " + path, "Error");
    return {MemberEnd::kNotFound, -1};
  }
  const std::optional<MemberExit> exit = StartAndWait(desk, MemberCommand{path, args});
  // A backend that could not start the member gives kNotStarted with -1, and no message is shown
  // here.
  if (!exit) return {MemberEnd::kNotStarted, -1};
  // A stop of ours outranks the signal that carried it out.
  if (exit->stopped) return {MemberEnd::kStopped, exit->status};
  if (exit->signalled) return {MemberEnd::kSignalled, exit->status};
  return {MemberEnd::kExited, exit->status};
}

bool IsPlainFile(const std::string& path) { return files::Look(path) == files::Entry::kOther; }

bool IsFolder(const std::string& path) { return files::Look(path) == files::Entry::kDirectory; }
