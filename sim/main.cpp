// SPDX-License-Identifier: GPL-3.0-or-later
// vor_sim: one program behind every member of a simulated Kernel folder. It answers as the member
// it is started as (the base name of argv[0]; on Windows its own file name, or "--as NAME" from a
// batch member) and finds its bench beside itself.
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "members.h"
#include "platform.h"

namespace {

// Tabs, newlines and backslashes escaped, so one run is one line of tab-separated fields.
std::string JournalField(const std::string& text) {
  std::string field;
  for (char c : text) {
    if (c == '\\') {
      field += "\\\\";
    } else if (c == '\t') {
      field += "\\t";
    } else if (c == '\n') {
      field += "\\n";
    } else {
      field += c;
    }
  }
  return field;
}

// One line per run: member, status, working directory, argument words; one write in append mode,
// so lines of concurrent runs never interleave.
void Journal(const std::string& kernel_dir, const std::string& member, int status,
             const std::vector<std::string>& words) {
  std::string line = JournalField(member);
  for (const std::string& field : {std::to_string(status), JournalField(CurrentFolder())}) {
    line += '\t';
    line += field;
  }
  for (const std::string& word : words) {
    line += '\t';
    line += JournalField(word);
  }
  line += '\n';
  std::string path = kernel_dir + "/" + std::string(kJournalFile);
  if (!AppendLine(path, line)) {
    std::fprintf(stderr, "%s: cannot append to %s\n", member.c_str(), path.c_str());
  }
}

int CheckBench(const std::string& path) {
  std::string error;
  std::optional<Bench> bench = LoadBench(path, error);
  if (!bench) {
    std::fprintf(stderr, "vor_sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu A target(s)\n", path.c_str(), bench->targets.size());
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "vor_sim answers as the toolchain member it is started as; lay it out with\n"
               "sim/lay_out_kernel. Members:");
  for (std::string_view name : kMemberNames) std::fprintf(stderr, " %s", name.data());
  std::fprintf(stderr, "\nvor_sim --check-bench FILE checks a bench file.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Invocation run = Invoked(std::vector<std::string>(argv, argv + argc));
  if (!IsMemberName(run.member)) {
    if (run.words.size() == 2 && run.words[0] == "--check-bench") return CheckBench(run.words[1]);
    return Usage();
  }
  int status = RunMember(run.member, run.kernel_dir, run.words);
  Journal(run.kernel_dir, run.member, status, run.words);
  return ExitCode(status);
}
