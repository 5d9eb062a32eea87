// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's output streams misbehaving: a reader that goes away, a full disk, a reader
// that never reads. The work goes on to its end, the loss fails the run and is recorded, member
// output is dropped with one note rather than holding the member, and signals are still acted on.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "cli_fixture.h"
#include "support/param_name.h"

extern char** environ;

namespace {

using nlohmann::json;
using testing::HasSubstr;

// vor-upgrade-cli with standard output to `out_path` and standard error on a pipe whose read end
// is returned (or closed at once, for a reader that has gone).
struct Child {
  pid_t pid = -1;
  int err = -1;
};

Child Start(const std::vector<std::string>& args, const char* out_path, bool close_err) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  std::vector<std::string> words{VOR_CLI_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, VOR_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (close_err) {
    ::close(ends[0]);
  } else {
    child.err = ends[0];
  }
  return child;
}

// The exit status (128 + N for signal N), or -1 when it has not ended within `seconds` (then it
// is killed).
int Wait(pid_t pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t size;
  while ((size = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size);
  ::close(fd);
  return text;
}

class CliOutputTest : public CliTest {
 protected:
  // A home whose version.bat prints `bytes` x's to its terminal, leaves Kernel/printed, and waits
  // for Kernel/go (or for ever).
  void NoisyHome(std::size_t bytes) {
    home = std::make_unique<TempHome>();
    home->WriteMember("version.bat", "head -c " + std::to_string(bytes) +
                                         " /dev/zero | tr '\\0' x; touch printed; "
                                         "while [ ! -e go ]; do sleep 0.05; done");
  }
  bool WaitForFile(const std::string& relative, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!home->Exists(relative)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  json LastRecord() {
    const ProgramRun run = RunCli({"history", "--json"});
    json records = json::parse(run.out, nullptr, false);
    if (!records.is_array() || records.empty()) return json::object();
    return records.back();
  }
  static bool LogHas(const json& record, const std::string& part) {
    if (!record.contains("log")) return false;
    for (const json& line : record["log"]) {
      if (line["text"].get<std::string>().find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(CliOutputTest, AReaderThatGoesAwayNeverCutsAFlashShort) {
  LayOut("demo");
  const Child child =
      Start({"--home", home->path(), "-v", "upgrade", "-i", "lo", "-a", kATarget, "-y"},
            "/dev/null", /*close_err=*/true);
  EXPECT_EQ(Wait(child.pid, 60), 1);  // not 141: SIGPIPE is no reason to stop
  const std::vector<std::string> journal = Journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "program_flash.bat"), 1);
  EXPECT_THAT(home->ReadFile("Kernel/sim_bench.txt"), HasSubstr(kKitBuild));
  const json record = LastRecord();
  EXPECT_EQ(record.value("outcome", ""), "succeeded") << record.dump(2);
  EXPECT_TRUE(LogHas(record, "standard error lost: Broken pipe")) << record.dump(2);
}

// Standard output on a full disk: the work is done, the run fails and says why.
struct FullDiskCase {
  const char* name;
  std::vector<std::string> args;
};

class CliFullDiskTest : public CliOutputTest, public testing::WithParamInterface<FullDiskCase> {};

TEST_P(CliFullDiskTest, FailsAndSaysWhichStreamWasLost) {
  LayOut("demo");
  // Something in the history to export.
  ASSERT_EQ(Cli({"version", "-i", "lo", "-a", kATarget}).status, 0);
  std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" > /dev/full", VOR_CLI_PATH, "--home",
                                 home->path()};
  words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
  const ProgramRun run = RunProgram("/bin/sh", words);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("vor-upgrade-cli: standard output lost: No space left on device"));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CliFullDiskTest,
    testing::Values(FullDiskCase{"Version", {"version", "-i", "lo", "-a", kATarget}},
                    FullDiskCase{"JsonInterfaces", {"--json", "interfaces"}},
                    FullDiskCase{"Interfaces", {"interfaces"}},
                    FullDiskCase{"HistoryCsv", {"history", "--csv"}},
                    FullDiskCase{"HistoryJson", {"history", "--json"}}),
    ParamName());

TEST_F(CliOutputTest, TheLossIsInTheHistoryRecord) {
  LayOut("demo");
  const ProgramRun run = RunProgram(
      "/bin/sh", {"-c", "exec \"$0\" \"$@\" > /dev/full", VOR_CLI_PATH, "--home", home->path(),
                  "version", "-i", "lo", "-a", kATarget});
  EXPECT_EQ(run.status, 1) << run.err;
  const json record = LastRecord();
  EXPECT_EQ(record.value("outcome", ""), "succeeded") << record.dump(2);
  EXPECT_TRUE(LogHas(record, "standard output lost: No space left on device")) << record.dump(2);
}

TEST_F(CliOutputTest, AStandardErrorNobodyReadsNeitherHoldsTheMemberNorTheSignal) {
  NoisyHome(400000);
  const Child child = Start({"--home", home->path(), "-v", "version", "-i", "lo", "-a", kATarget},
                            "/dev/null", /*close_err=*/false);
  // The member gets to print everything although nobody reads what the command line copies.
  EXPECT_TRUE(WaitForFile("Kernel/printed", 30));
  ::kill(child.pid, SIGINT);
  // The wait ends on the signal, with the member stopped, though standard error is still full;
  // the reader then goes away.
  std::thread closer([fd = child.err, this] {
    WaitForFile("never", 3);
    ::close(fd);
  });
  EXPECT_EQ(Wait(child.pid, 30), 130);
  closer.join();
}

TEST_F(CliOutputTest, MemberOutputAStreamCannotTakeIsDroppedWithOneNote) {
  NoisyHome(400000);
  const Child child = Start({"--home", home->path(), "-v", "version", "-i", "lo", "-a", kATarget},
                            "/dev/null", /*close_err=*/false);
  ASSERT_TRUE(WaitForFile("Kernel/printed", 30));
  home->WriteFile("Kernel/go", "");
  const std::string err = ReadAll(child.err);
  EXPECT_NE(Wait(child.pid, 30), -1);
  const std::size_t shown = static_cast<std::size_t>(std::count(err.begin(), err.end(), 'x'));
  std::smatch note;
  const std::regex pattern("\\[([0-9]+) bytes of member output not shown\\]");
  ASSERT_TRUE(std::regex_search(err, note, pattern)) << err.substr(err.size() - 2000);
  EXPECT_EQ(shown + std::stoul(note[1]), 400000u);
  EXPECT_GT(std::stoul(note[1]), 0u);
  const std::string after = note.suffix().str();
  EXPECT_FALSE(std::regex_search(after, pattern));  // one note
}

// A version text holding escape sequences (a clipboard write, a window title) and a formula.
TEST_F(CliOutputTest, HostileTextStaysText) {
  LayOut("demo");
  std::string bench = home->ReadFile("Kernel/sim_bench.txt");
  const std::string firmware = "firmware 2.7.2 Nov 02 2006 10:11:12";
  ASSERT_NE(bench.find(firmware), std::string::npos);
  const std::string hostile = "=1+2\x1b]52;c;aGk=\x07\x1b]2;x\x07\x7f\xc2\x9b";
  bench.replace(bench.find(firmware), firmware.size(), "firmware " + hostile);
  home->WriteFile("Kernel/sim_bench.txt", bench);
  const std::string shown = "=1+2\\e]52;c;aGk=\\x07\\e]2;x\\x07\\x7f\\u009b";

  const ProgramRun text = Cli({"version", "-i", "lo", "-a", kATarget});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("version             " + shown + "\n"));
  EXPECT_THAT(text.err, HasSubstr("Current Version is " + shown));
  for (const std::string* stream : {&text.out, &text.err}) {
    EXPECT_EQ(stream->find_first_of("\x1b\x07\x7f"), std::string::npos) << *stream;
  }

  const ProgramRun document = Cli({"--json", "version", "-i", "lo", "-a", kATarget});
  EXPECT_EQ(json::parse(document.out)["result"]["version"], hostile);

  const ProgramRun table = RunCli({"history"});
  EXPECT_THAT(table.out, HasSubstr(shown));
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
  const ProgramRun csv = RunCli({"history", "--csv"});
  EXPECT_THAT(csv.out, HasSubstr(",'" + hostile));  // exact but for the apostrophe
}

}  // namespace
