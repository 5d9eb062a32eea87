// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated Kernel toolchain, laid out in a temporary folder and run as the window runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "support/temp_home.h"

// The members are started with the test's environment. posix_spawn does not search PATH, so this
// passes the environment through and plays no part in finding the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// These values match the text BenchText writes, so expectations can be compared against the
// laid-out bench. kKitBuild is the firmware a successful flash installs.
constexpr char kAMac[] = "00-01-40-12-34-56";
constexpr char kB1[] = "00-01-40-AB-CD-01";
constexpr char kVia[] = "127.0.0.1";
constexpr char kOldFirmware[] = "2.7.2 Nov 02 2006 10:11:12";
constexpr char kKitBuild[] = "2.7.3 Dec 21 2006 00:25:10";
// The hw= part of this line gives the hardware configuration "Coax_4-20_1.0" (see
// HardwareConfigOf), which is the default that FlashWords passes.
constexpr char kDevinf[] = "VOR512 rev=B sn=0140123456 hw=Coax 4-20 #1.0 pin=0 boot=1.3";

// The demo's bridges with a short flash; `extra` adds lines (fault switches) at the end.
std::string BenchText(const std::string& extra = "", int flash_ms = 20) {
  return "# test bench\n"
         "flash-ms " +
         std::to_string(flash_ms) +
         "\n"
         "a-target 00-01-40-12-34-56\n"
         "  via 127.0.0.1\n"
         "  firmware 2.7.2 Nov 02 2006 10:11:12\n"
         "  device-type 0x21\n"
         "  devinf " +
         kDevinf +
         "\n"
         "  # the stations on its line\n"
         "  b-target 00-01-40-AB-CD-01 31.2 0.01 16Mbaud/ 4bits/mask1\n"
         "  b-target 00-01-40-AB-CD-02 24.5 0.002 16Mbaud/ 3bits/mask1\n" +
         extra;
}

// When the file is absent, nothing is inserted and the result is empty, which Journal then reads
// as no lines.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  // For example, exit byte 155 reads as -101, and death by SIGKILL (9) as -137. The value is -1
  // when nothing could be started.
  std::int32_t status = 0;  // as the window reads it: the exit byte sign-extended
  // Stays -1 unless the child exited normally; otherwise it is the raw 0..255 exit byte.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// pid is -1 when the spawn failed; out and err are the parent's read ends of the two pipes.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// Starts `path` with argv = path + words in `cwd`, no shell, stdout and stderr on pipes, stdin
// from `in` (/dev/null when negative).
Child Spawn(const std::string& path, const std::vector<std::string>& words, const std::string& cwd,
            int in = -1) {
  // The pipes are close-on-exec, so a spawned child does not inherit another child's write ends;
  // otherwise a sibling holding them would keep Drain from ever seeing end of file. The dup2
  // copies onto 1 and 2 lose the flag, so the child keeps just those.
  int out[2], err[2];
  // On failure a default Child comes back, with pid and both descriptors -1; Drain then reads
  // nothing, and RunProgram reports status -1.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // This glibc extension changes the child's directory before exec, so a relative `path` is
  // resolved inside `cwd`.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> args{path};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Child child;
  // posix_spawn takes `path` as given. A bare name such as "version.bat" therefore names a file in
  // `cwd`, not one on PATH.
  if (posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends right away, so end of file arrives once the child and whatever
  // inherited from it have closed theirs.
  close(out[1]);
  close(err[1]);
  // The read ends are handed back even when the spawn failed; with no writer left, they reach end
  // of file at once.
  child.out = out[0];
  child.err = err[0];
  return child;
}

// Reads both pipes until `stop` says so (given stdout so far) or both end.
void Drain(Child& child, Outcome& outcome, const std::function<bool(const std::string&)>& stop) {
  // Both pipes are polled together. Reading one pipe to its end first could stall while the child
  // blocks writing into the other, full pipe.
  std::vector<pollfd> fds{{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // `stop` is asked before each wait, with all stdout read so far. Returning here leaves the
    // pipes open, so a later Drain call can carry on where this one stopped.
    if (stop && stop(outcome.out)) return;
    // A timeout of -1 blocks until data or a hangup arrives; a poll error ends the draining.
    if (poll(fds.data(), fds.size(), -1) < 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // A hung-up pipe also sets revents, and read then returns 0. That pipe is closed and marked
      // -1, which poll ignores, and the loop ends once both are marked.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
}

void Reap(Child& child, Outcome& outcome) {
  int wstatus = 0;
  if (waitpid(child.pid, &wstatus, 0) != child.pid) return;
  if (WIFEXITED(wstatus)) {
    outcome.exit_code = WEXITSTATUS(wstatus);
    // The cast sign-extends the exit byte, as the window reads it: exit_code 155 becomes -101, and
    // exit_code 3 stays 3.
    outcome.status = static_cast<std::int8_t>(outcome.exit_code);
  } else if (WIFSIGNALED(wstatus)) {
    // A signal death is given a negative value beyond any exit byte, for example SIGTERM (15)
    // gives -143.
    outcome.status = -(128 + WTERMSIG(wstatus));
  }
}

// Both pipes are read to their end before the wait, so the child never blocks on a full pipe while
// the parent waits for it.
Outcome RunProgram(const std::string& path, const std::vector<std::string>& words,
                   const std::string& cwd) {
  Outcome outcome;
  Child child = Spawn(path, words, cwd);
  if (child.pid < 0) {
    outcome.status = -1;
    return outcome;
  }
  Drain(child, outcome, nullptr);
  Reap(child, outcome);
  return outcome;
}

// Each tab ends a field, so an empty line gives one empty field and a trailing tab gives a
// trailing empty field. At the last field tab is npos, and substr clamps the length to the end of
// the line.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A home folder (with blanks in its path) holding a laid-out simulated toolchain.
class SimKernel : public testing::Test {
 protected:
  // The bench is written into the home folder, whose path has blanks, so the layout tool must
  // handle such paths. It is removed afterwards, leaving Kernel/sim_bench.txt as the only copy.
  void LayOut(const std::string& bench_text) {
    std::string bench_file = home_.path() + "/bench for test.txt";
    std::ofstream(bench_file) << bench_text;
    Outcome laid = RunProgram(VOR_LAY_OUT_KERNEL,
                              {"--bench", bench_file, VOR_SIM_PATH, home_.path()}, home_.path());
    ASSERT_EQ(laid.status, 0) << laid.err;
    fs::remove(bench_file);
  }

  std::string kernel() const { return home_.kernel(); }

  // Runs a member the way the window does: read.exe by absolute path from the home folder,
  // program_flash.bat by absolute path inside Kernel, the others by bare name inside Kernel.
  Outcome Member(const std::string& name, const std::vector<std::string>& words) const {
    // read.exe runs with the home folder as its working directory, so its journal line carries the
    // home path, not Kernel.
    if (name == "read.exe") return RunProgram(kernel() + "/read.exe", words, home_.path());
    if (name == "program_flash.bat") return RunProgram(kernel() + "/" + name, words, kernel());
    // A bare name, resolved inside Kernel because the spawn changes there first.
    return RunProgram(name, words, kernel());
  }

  // Six words: address, MAC, hardware configuration, parameter file, connected MAC and NO_PRM_INF.
  // The failure tests vary the third and fifth word, or drop the sixth.
  static std::vector<std::string> FlashWords(const std::string& hw = "Coax_4-20_1.0",
                                             const std::string& connected = kAMac) {
    return {kVia, kAMac, hw, "../Tool/prm_VOR512.inf", connected, "NO_PRM_INF"};
  }

  // Rereads Kernel/sim_bench.txt on each call, so it shows what the last flash wrote. On a parse
  // error it records a failure and returns an empty Bench, and FirmwareOf then returns its
  // placeholder.
  Bench LoadedBench() const {
    std::string error;
    std::optional<Bench> bench = LoadBench(kernel() + "/sim_bench.txt", error);
    EXPECT_TRUE(bench) << error;
    return bench.value_or(Bench{});
  }
  // The placeholder can never equal a real firmware string, so a missing target fails every
  // firmware expectation.
  std::string FirmwareOf(const std::string& mac) const {
    for (const ATarget& target : LoadedBench().targets) {
      if (target.mac == mac) return target.firmware;
    }
    return "(no such target)";
  }

  // nullopt tells "no file" apart from an empty file, which the fault tests need.
  std::optional<std::string> Result(const std::string& file) const {
    std::string path = kernel() + "/" + file;
    if (!fs::exists(path)) return std::nullopt;
    return ReadAll(path);
  }

  // One field vector per journal line: member, signed status, working directory, then the words
  // the member was given.
  std::vector<std::vector<std::string>> Journal() const {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(ReadAll(kernel() + "/sim_journal.tsv"));
    for (std::string line; std::getline(in, line);) lines.push_back(SplitTabs(line));
    return lines;
  }

  // with_kernel is false, so Kernel only exists once LayOut has run.
  TempHome home_{"home with blanks", /*with_kernel=*/false};
};

TEST_F(SimKernel, LayOutGivesEveryMemberTheBenchAndTheParameterFile) {
  LayOut(BenchText());
  // Each member named in bench.h must exist as a regular file in Kernel.
  for (std::string_view member : kMemberNames) {
    EXPECT_TRUE(fs::is_regular_file(kernel() + "/" + std::string(member))) << member;
  }
  // The bench is copied byte for byte, comment lines included.
  EXPECT_EQ(ReadAll(kernel() + "/sim_bench.txt"), BenchText());
  EXPECT_TRUE(fs::is_regular_file(home_.path() + "/Tool/prm_VOR512.inf"));
}

struct QueryCase {
  const char* member;
  std::vector<std::string> words;
  const char* file;
  std::string content;
};

// Each member must write exactly its expected result file and then append a journal line of
// member, status "0", Kernel and its words.
TEST_F(SimKernel, QueryMembersWriteTheirResultFilesAndJournalTheRun) {
  LayOut(BenchText());
  const QueryCase cases[] = {
      {"version.bat", {kVia, kAMac}, "verinfo.txt", std::string(kOldFirmware) + "\n"},
      {"get_device_type.bat", {kVia, kAMac}, "get_device_type.tmp", "21\n"},
      {"get_devinf.bat", {kVia, kAMac}, "get_devinf.tmp", std::string(kDevinf) + "\n"},
      {"query_address.bat", {kVia}, "query_address.tmp", "00:01:40:12:34:56\n"},
      // The A target lists itself among the stations, as real bridges do.
      {"get_stations.bat",
       {kVia, kAMac},
       "get_stations.tmp",
       "00:01:40:12:34:56\n00:01:40:AB:CD:01\n00:01:40:AB:CD:02\n"},
      {"per_test.bat",
       {kVia, kAMac, kB1, "255", "1400", "10000"},
       "snr.tmp",
       "pkts 10000 per 0.01 snr 31.2 db, rate: 16Mbaud/ 4bits/mask1\n"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.member);
    Outcome run = Member(c.member, c.words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Result(c.file).value_or("(missing)"), c.content);
    // The expected journal fields are built in the order Journal splits them.
    std::vector<std::string> expected{c.member, "0", kernel()};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Journal().back(), expected);
  }
}

// Only the right address with the A target's MAC connects. A different address, or a B station's
// MAC behind the right address, must fail.
TEST_F(SimKernel, ReadExeConnectsOnlyToTheTargetBehindThatAddress) {
  LayOut(BenchText());
  struct Case {
    const char* ip;
    const char* mac;
    bool connects;
  } cases[] = {{kVia, kAMac, true}, {"127.0.0.2", kAMac, false}, {kVia, kB1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + " " + c.mac);
    Outcome run = Member("read.exe", {"-i", c.ip, "-m", c.mac, "-a", "0x0"});
    // Only success or failure is compared; the exact failing status is left open.
    EXPECT_EQ(run.status == 0, c.connects) << run.err;
    // read.exe runs in the parent of Kernel.
    EXPECT_EQ(Journal().back().at(2), home_.path());
  }
}

TEST_F(SimKernel, FullFlashSetsTheKitBuildAndKeepsTheRestOfTheBench) {
  LayOut(BenchText());
  Outcome flash = Member("program_flash.bat", FlashWords());
  ASSERT_EQ(flash.status, 0) << flash.err;
  EXPECT_EQ(FirmwareOf(kAMac), kKitBuild);
  std::string expected = BenchText();
  // Only the firmware text may change; every other byte of the bench, comments included, must stay
  // as it was.
  expected.replace(expected.find(kOldFirmware), std::string(kOldFirmware).size(), kKitBuild);
  EXPECT_EQ(ReadAll(kernel() + "/sim_bench.txt"), expected);
  // version.bat reads the updated bench, so it now reports the kit build.
  ASSERT_EQ(Member("version.bat", {kVia, kAMac}).status, 0);
  EXPECT_EQ(Result("verinfo.txt"), std::string(kKitBuild) + "\n");
}

struct FlashCase {
  const char* what;
  std::string extra_bench;
  std::vector<std::string> words;
  std::optional<std::string> prm_content;  // nullopt: no parameter file
  // The signed status, as Outcome.status gives it.
  int status;
};

TEST_F(SimKernel, FailingFlashGivesItsStatusAndLeavesTheFirmware) {
  const std::string kPrm = "chip=VOR512\n";
  const FlashCase cases[] = {
      {"hardware mismatch", "", FlashWords("Coax_4-20_2.0"), kPrm, -101},
      {"connected address differs", "", FlashWords("Coax_4-20_1.0", kB1), kPrm, -101},
      {"five words",
       "",
       {kVia, kAMac, "Coax_4-20_1.0", "../Tool/prm_VOR512.inf", kAMac},
       kPrm,
       -101},
      {"parameters without a value", "", FlashWords(), "; only a comment\n[image]\n", -102},
      {"no parameter file", "", FlashWords(), std::nullopt, -103},
      {"target unreachable",
       "",
       {"127.0.0.9", kAMac, "Coax_4-20_1.0", "../Tool/prm_VOR512.inf", kAMac, "NO_PRM_INF"},
       kPrm,
       -105},
      {"switch forces -105", "fault program_flash.bat status -105\n", FlashWords(), kPrm, -105},
      {"switch forces -104", "fault program_flash.bat status -104\n", FlashWords(), kPrm, -104},
  };
  for (const FlashCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case lays out afresh with its own fault lines, then overwrites or removes the parameter
    // file, so the parameter-file state of one case cannot leak into the next.
    LayOut(BenchText(c.extra_bench));
    std::string prm = home_.path() + "/Tool/prm_VOR512.inf";
    if (c.prm_content) {
      std::ofstream(prm) << *c.prm_content;
    } else {
      fs::remove(prm);
    }
    Outcome flash = Member("program_flash.bat", c.words);
    EXPECT_EQ(flash.status, c.status);
    // The raw byte is the unsigned form of the status: -101 gives 155, and -105 gives 151.
    EXPECT_EQ(flash.exit_code, 256 + c.status);
    EXPECT_FALSE(flash.err.empty());
    // No failing flash may touch the A target's firmware.
    EXPECT_EQ(FirmwareOf(kAMac), kOldFirmware);
    // The journal records the signed status, as the window sees it.
    EXPECT_EQ(Journal().back().at(1), std::to_string(c.status));
  }
}

TEST_F(SimKernel, CaseOfTheHardwareConfigurationDoesNotMatter) {
  LayOut(BenchText());
  // Only the letter case differs from the devinf's configuration, and the flash still succeeds.
  EXPECT_EQ(Member("program_flash.bat", FlashWords("COAX_4-20_1.0")).status, 0);
  EXPECT_EQ(FirmwareOf(kAMac), kKitBuild);
}

TEST_F(SimKernel, WrongArgumentLinesAreRefusedWithAMessage) {
  LayOut(BenchText());
  struct Case {
    const char* member;
    std::vector<std::string> words;
    const char* file;  // must not be written
  } cases[] = {
      {"version.bat", {kVia}, "verinfo.txt"},
      {"version.bat", {kVia, "00-01-40-12-34-5a"}, "verinfo.txt"},
      {"get_devinf.bat", {kVia, "00:01:40:12:34:56"}, "get_devinf.tmp"},
      {"get_device_type.bat", {"127.0.0.256", kAMac}, "get_device_type.tmp"},
      {"query_address.bat", {kVia, kAMac}, "query_address.tmp"},
      {"get_stations.bat", {kVia, kAMac, kB1}, "get_stations.tmp"},
      // An empty PE text leaves only five words.
      {"per_test.bat", {kVia, kAMac, kB1, "1400", "10000"}, "snr.tmp"},
      {"per_test.bat", {kVia, kAMac, kB1, "25%", "1400", "10000"}, "snr.tmp"},
      {"read.exe", {"-i", kVia, "-m", kAMac}, nullptr},
      {"read.exe", {"-i", kVia, "-m", "00-01-40-12-34-5g", "-a", "0x0"}, nullptr},
  };
  for (const Case& c : cases) {
    // The word count is part of the trace because several members appear more than once.
    SCOPED_TRACE(std::string(c.member) + " with " + std::to_string(c.words.size()) + " words");
    Outcome run = Member(c.member, c.words);
    // A refused argument line gives a negative status, and the message must name the member and
    // show its usage.
    EXPECT_LT(run.status, 0);
    EXPECT_NE(run.err.find(c.member), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;
    // read.exe writes no result file, so its cases carry nullptr and skip this check.
    if (c.file) {
      EXPECT_FALSE(Result(c.file)) << c.file;
    }
  }
}

struct FaultCase {
  const char* fault;
  const char* member;
  std::vector<std::string> words;
  const char* file;
  int status;
  std::optional<std::string> content;  // nullopt: no file
};

TEST_F(SimKernel, FaultSwitchesChangeWhatAMemberLeaves) {
  const FaultCase cases[] = {
      {"version.bat status -7",
       "version.bat",
       {kVia, kAMac},
       "verinfo.txt",
       -7,
       std::string(kOldFirmware) + "\n"},
      {"query_address.bat status 3",
       "query_address.bat",
       {kVia},
       "query_address.tmp",
       3,
       "00:01:40:12:34:56\n"},
      {"get_devinf.bat no-file",
       "get_devinf.bat",
       {kVia, kAMac},
       "get_devinf.tmp",
       0,
       std::nullopt},
      {"version.bat unreachable", "version.bat", {kVia, kAMac}, "verinfo.txt", -3, std::nullopt},
      {"read.exe unreachable",
       "read.exe",
       {"-i", kVia, "-m", kAMac, "-a", "0x0"},
       nullptr,
       -3,
       std::nullopt},
      // Malformed files are each what the window rejects or reads as empty.
      {"version.bat malformed",
       "version.bat",
       {kVia, kAMac},
       "verinfo.txt",
       0,
       "ERROR: garbled reply from the target\n"},
      {"query_address.bat malformed",
       "query_address.bat",
       {kVia},
       "query_address.tmp",
       0,
       "00:01:40:12:34\n"},
      {"get_stations.bat malformed",
       "get_stations.bat",
       {kVia, kAMac},
       "get_stations.tmp",
       0,
       "00:01:40:12\n00:01:40:12:34:56\n00:01:40:AB:CD:01\n00:01:40:AB:CD:02\n"},
      {"get_devinf.bat malformed",
       "get_devinf.bat",
       {kVia, kAMac},
       "get_devinf.tmp",
       0,
       "garbled reply\n"},
      {"per_test.bat malformed",
       "per_test.bat",
       {kVia, kAMac, kB1, "255", "1400", "10000"},
       "snr.tmp",
       0,
       "link test aborted: no reply from 00-01-40-AB-CD-01\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    // The fault line sits at the margin, so it holds for every target.
    LayOut(BenchText(std::string("fault ") + c.fault + "\n"));
    // Removing the result file first means only a file written by this run is compared.
    if (c.file) fs::remove(kernel() + "/" + c.file);
    Outcome run = Member(c.member, c.words);
    // Forced statuses pass through as given, positive ones too (3), while "unreachable" shows as
    // -3.
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.file) {
      EXPECT_EQ(Result(c.file), c.content);
    }
  }
}

TEST_F(SimKernel, PerTestAnswersOnlyForAStationOnTheLine) {
  LayOut(BenchText());
  Outcome run = Member("per_test.bat", {kVia, kAMac, "00-01-40-AB-CD-09", "255", "1400", "10000"});
  // An unknown station gets the same -3 as an unreachable target, and no result file.
  EXPECT_EQ(run.status, -3);
  EXPECT_FALSE(Result("snr.tmp"));
}

TEST_F(SimKernel, FlashKilledDuringItsDelayLeavesTheBenchIntact) {
  // A minute-long delay keeps the member inside its delay when the kill arrives.
  const std::string bench = BenchText("", /*flash_ms=*/60000);
  LayOut(bench);
  Outcome outcome;
  Child child = Spawn(kernel() + "/program_flash.bat", FlashWords(), kernel());
  ASSERT_GT(child.pid, 0);
  // The member announces the programming just before its delay.
  Drain(child, outcome,
        [](const std::string& out) { return out.find("programming") != std::string::npos; });
  // If the member ended without announcing the programming, there is nothing to kill.
  ASSERT_NE(outcome.out.find("programming"), std::string::npos) << outcome.err;
  // SIGKILL cannot be caught, so the member gets no chance to tidy up. What the test checks is
  // that nothing half-written was left.
  kill(child.pid, SIGKILL);
  // The rest of the output is read to its end before reaping.
  Drain(child, outcome, nullptr);
  Reap(child, outcome);
  // SIGKILL is 9, so the expected status is -137.
  EXPECT_EQ(outcome.status, -(128 + SIGKILL));

  EXPECT_EQ(ReadAll(kernel() + "/sim_bench.txt"), bench);
  EXPECT_EQ(FirmwareOf(kAMac), kOldFirmware);
  // A killed run leaves no journal line.
  EXPECT_TRUE(Journal().empty());
  // Nothing is left locked: the next flash completes.
  std::ofstream(kernel() + "/sim_bench.txt") << BenchText();
  EXPECT_EQ(Member("program_flash.bat", FlashWords()).status, 0);
  EXPECT_EQ(FirmwareOf(kAMac), kKitBuild);
}

TEST_F(SimKernel, ConcurrentFlashesLoseNoUpdate) {
  constexpr int kTargets = 8;
  // flash-ms 0 lets all eight flashes hit the bench file at nearly the same moment.
  std::string bench = "flash-ms 0\n";
  // i stays between 1 and 8, so each MAC keeps six two-digit groups.
  auto mac = [](int i) { return "00-01-40-00-00-0" + std::to_string(i); };
  for (int i = 1; i <= kTargets; ++i) {
    bench += "a-target " + mac(i) + "\nvia 10.0.0." + std::to_string(i) +
             "\nfirmware 1.0\ndevice-type 21\ndevinf hw=Coax 4-20 #1.0 pin=0\n";
  }
  LayOut(bench);
  // All eight children are spawned before any is drained, so they really run side by side.
  std::vector<Child> children;
  for (int i = 1; i <= kTargets; ++i) {
    children.push_back(Spawn(kernel() + "/program_flash.bat",
                             {"10.0.0." + std::to_string(i), mac(i), "Coax_4-20_1.0",
                              "../Tool/prm_VOR512.inf", mac(i), "NO_PRM_INF"},
                             kernel()));
  }
  for (Child& child : children) {
    Outcome outcome;
    Drain(child, outcome, nullptr);
    Reap(child, outcome);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
  // Each flash rewrites the shared bench. An update lost between a read and the write of another
  // flash would leave some target on "1.0".
  for (int i = 1; i <= kTargets; ++i) EXPECT_EQ(FirmwareOf(mac(i)), kKitBuild) << mac(i);
  // Exactly one journal line per flash, with none lost or doubled.
  EXPECT_EQ(Journal().size(), static_cast<std::size_t>(kTargets));
}

TEST_F(SimKernel, LaidOutFolderStillWorksAfterAMove) {
  LayOut(BenchText());
  std::string moved = home_.path() + "/moved elsewhere";
  fs::create_directory(moved);
  // Kernel and Tool move together, so "../Tool/prm_VOR512.inf" still resolves from the moved
  // Kernel.
  fs::rename(kernel(), moved + "/Kernel");
  fs::rename(home_.path() + "/Tool", moved + "/Tool");
  EXPECT_EQ(
      RunProgram(moved + "/Kernel/read.exe", {"-i", kVia, "-m", kAMac, "-a", "0x0"}, moved).status,
      0);
  EXPECT_EQ(RunProgram(moved + "/Kernel/program_flash.bat", FlashWords(), moved + "/Kernel").status,
            0);
}

// Reads `fd` into `got` until `want` shows in it (true), or the other side ends or `timeout_ms`
// passes (false).
bool ReadUntil(int fd, std::string& got, const std::string& want, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // An empty `want` never matches, so the loop reads until the other side ends or the time runs
  // out, and then returns false.
  while (want.empty() || got.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Checked before each wait, so a stream of partial reads cannot run past the deadline.
    if (left.count() <= 0) return false;
    pollfd poll_fd{fd, POLLIN, 0};
    // A poll that times out, or is interrupted, goes round again, and the deadline check then
    // decides.
    if (poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // end of a pipe, EIO once a terminal's last slave closed
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// WNOWAIT leaves the child unreaped, so a later waitpid still gets its status. si_pid stays 0 from
// the zeroed info when the child has not yet ended.
bool StillRunning(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Empty parts are kept, and `start <= size` yields the part after a final separator: "a\n" gives
// {"a", ""}, and "" gives {""}.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// %3d pads the percentage to three places, for example 5 gives "Erasing flash ...   5%" and 100
// gives "... 100%".
std::string PhaseText(const std::string& label, int percent) {
  char text[64];
  std::snprintf(text, sizeof text, "%s ... %3d%%", label.c_str(), percent);
  return text;
}

TEST_F(SimKernel, FlashRewritesOneLinePerPhaseAndTakesFlashMs) {
  constexpr int kFlashMs = 600;
  LayOut(BenchText("", kFlashMs));
  const auto start = std::chrono::steady_clock::now();
  Outcome flash = Member("program_flash.bat", FlashWords());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(flash.status, 0) << flash.err;
  // Never quicker than the bench says (however much slower a busy machine makes it).
  EXPECT_GE(took, std::chrono::milliseconds(kFlashMs));

  std::vector<std::string> lines = Split(flash.out, '\n');
  // Seven printed lines, plus the empty part after the final newline.
  ASSERT_EQ(lines.size(), 8u) << flash.out;
  EXPECT_EQ(lines[0],
            "program_flash.bat: programming 00-01-40-12-34-56 through 127.0.0.1 (600 ms)");
  EXPECT_EQ(lines[1], "Connecting to 00-01-40-12-34-56 ... connected");
  // Each phase is one line of 101 carriage-return-separated states, 0 % to 100 %.
  const char* labels[] = {"Erasing flash", "Writing image", "Verifying"};
  for (int phase = 0; phase < 3; ++phase) {
    SCOPED_TRACE(labels[phase]);
    // The states are only separated by '\r', never ended by one, so the 101 states 0..100 split
    // into exactly 101 parts.
    std::vector<std::string> states = Split(lines[2 + phase], '\r');
    ASSERT_EQ(states.size(), 101u);
    for (int percent = 0; percent <= 100; ++percent) {
      EXPECT_EQ(states[percent], PhaseText(labels[phase], percent));
    }
  }
  EXPECT_EQ(lines[5], std::string("program_flash.bat: 00-01-40-12-34-56 now runs ") + kKitBuild);
  EXPECT_EQ(lines[6], "Done.");
  EXPECT_EQ(lines[7], "");
}

TEST_F(SimKernel, ForcedFlashFailureStopsPartWayThroughVerifying) {
  // The fault is read from the bench at the margin; 100 ms keeps the run short.
  LayOut(BenchText("fault program_flash.bat status -105\n", 100));
  Outcome flash = Member("program_flash.bat", FlashWords());
  EXPECT_EQ(flash.status, -105);
  // Writing finishes completely, and its 100 % state is followed by a newline.
  EXPECT_NE(flash.out.find(PhaseText("Writing image", 100) + "\n"), std::string::npos);
  // Verifying ends at 60 %, with a newline after it, and never reaches 61 %.
  EXPECT_NE(flash.out.find(PhaseText("Verifying", 60) + "\n"), std::string::npos) << flash.out;
  EXPECT_EQ(flash.out.find(PhaseText("Verifying", 61)), std::string::npos);
  // The failure is also explained on stderr.
  EXPECT_NE(flash.err.find("verifying failed"), std::string::npos) << flash.err;
}

struct HangCase {
  const char* fault;
  const char* member;
  std::vector<int> signals;  // all but the last must leave it running
  const char* shown;         // what it prints before it hangs (a flash: the line it stops on)
};

TEST_F(SimKernel, HangingMembersEndOnlyBySignals) {
  const std::vector<std::string> version_words{kVia, kAMac};
  const HangCase cases[] = {
      {"version.bat hang", "version.bat", {SIGTERM}, "does not answer"},
      {"version.bat hang", "version.bat", {SIGHUP}, "does not answer"},
      {"version.bat hang-ignore-term", "version.bat", {SIGHUP, SIGTERM, SIGKILL}, "are ignored"},
      {"program_flash.bat hang", "program_flash.bat", {SIGTERM}, "Writing image ...  40%\r\n"},
      {"program_flash.bat hang-ignore-term",
       "program_flash.bat",
       {SIGTERM, SIGKILL},
       "Writing image ...  40%\r\n"},
  };
  for (const HangCase& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " ending on signal " + std::to_string(c.signals.back()));
    LayOut(BenchText(std::string("fault ") + c.fault + "\n", 100));
    // The result file and journal from laying out or earlier cases are removed, so the checks
    // below see only this run.
    fs::remove(kernel() + "/verinfo.txt");
    fs::remove(kernel() + "/sim_journal.tsv");
    const bool flash = std::string(c.member) == "program_flash.bat";
    // Started by bare name, resolved inside Kernel, because the spawn changes there first.
    Child child = Spawn(c.member, flash ? FlashWords() : version_words, kernel());
    ASSERT_GT(child.pid, 0);
    Outcome outcome;
    // The member prints this just before it starts to hang; a flash stops at 40 % of writing.
    EXPECT_TRUE(ReadUntil(child.out, outcome.out, c.shown)) << outcome.out;
    // The pause lets a member that was merely slow finish first, so StillRunning really shows a
    // hang.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(StillRunning(child.pid));
    // Every signal but the last must be announced and survived. sigabbrev_np gives the name
    // without "SIG", for example "HUP" for SIGHUP.
    for (std::size_t i = 0; i + 1 < c.signals.size(); ++i) {
      kill(child.pid, c.signals[i]);
      std::string said = std::string("ignoring SIG") + sigabbrev_np(c.signals[i]);
      EXPECT_TRUE(ReadUntil(child.out, outcome.out, said)) << outcome.out;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_TRUE(StillRunning(child.pid)) << "after " << said;
    }
    // The last signal ends the member; for SIGTERM (15) the expected status is -143.
    kill(child.pid, c.signals.back());
    Drain(child, outcome, nullptr);
    Reap(child, outcome);
    EXPECT_EQ(outcome.status, -(128 + c.signals.back()));
    // A hanging member, once ended, leaves no result file, no journal line and the old firmware.
    EXPECT_FALSE(Result("verinfo.txt"));
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(FirmwareOf(kAMac), kOldFirmware);
  }
}

TEST_F(SimKernel, KeyWaitingMemberTakesOneKeyFromItsTerminal) {
  LayOut(BenchText("fault version.bat wait-key\n"));
  int master = -1;
  // forkpty gives the child a new terminal as its standard streams. The test reads and writes the
  // master side.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only calls that are safe after fork until exec.
    if (chdir(kernel().c_str()) == 0) {
      // The path is relative to Kernel after the chdir. Only a failed chdir or exec reaches
      // _exit(127).
      execl("version.bat", "version.bat", kVia, kAMac, static_cast<char*>(nullptr));
    }
    // _exit skips the forked copy's exit handlers and static destructors, which belong to the test
    // process.
    _exit(127);
  }
  const std::string prompt = "Press any key to continue . . . ";
  std::string got;
  // The prompt shows the member has reached its pause.
  ASSERT_TRUE(ReadUntil(master, got, prompt)) << got;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // After 300 ms it must still be waiting for the key.
  EXPECT_TRUE(StillRunning(pid));
  // The work is done before the pause, as a script's last line.
  EXPECT_EQ(Result("verinfo.txt"), std::string(kOldFirmware) + "\n");
  ASSERT_EQ(write(master, "x", 1), 1);  // no Enter needed
  ReadUntil(master, got, "");           // to the end: EIO once the member has gone
  close(master);
  int wstatus = 0;
  // The master was closed only after reading to the end, so the child has already gone and this
  // wait returns at once.
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
  // Everything after the prompt: the terminal turns the member's "\n" into "\r\n".
  const std::string after = got.substr(got.find(prompt) + prompt.size());
  EXPECT_EQ(after, "\r\n");  // the key is not echoed
  EXPECT_EQ(Journal().back().at(1), "0");
}

TEST_F(SimKernel, KeyWaitingMemberReadsOneByteFromAPipeAndGoesOnAtEndOfInput) {
  LayOut(BenchText("fault get_devinf.bat wait-key\n"));
  // "k" gives one byte to read, and "" gives an immediate end of input; both must let the member
  // go on.
  for (const char* input : {"k", ""}) {
    SCOPED_TRACE(std::string("input '") + input + "'");
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    // The byte is written before the child starts, and the write end is closed, so the child sees
    // end of input right after it.
    ASSERT_EQ(write(in[1], input, std::strlen(input)), static_cast<ssize_t>(std::strlen(input)));
    close(in[1]);
    Child child = Spawn("get_devinf.bat", {kVia, kAMac}, kernel(), in[0]);
    // The child has its own copy on stdin, so the parent closes its read end.
    close(in[0]);
    Outcome outcome;
    Drain(child, outcome, nullptr);
    Reap(child, outcome);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // On a pipe there is no terminal translation, so the prompt ends in a bare "\n".
    EXPECT_EQ(outcome.out, "Press any key to continue . . . \n");
    EXPECT_EQ(Result("get_devinf.tmp"), std::string(kDevinf) + "\n");
  }
}

TEST_F(SimKernel, FloodPrintsExactlyThatManyNumberedLinesThenAnswers) {
  struct Case {
    const char* fault;
    std::size_t mebibytes;
  } cases[] = {{"version.bat flood 3", 3}, {"version.bat flood 0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    LayOut(BenchText(std::string("fault ") + c.fault + "\n"));
    fs::remove(kernel() + "/verinfo.txt");
    Outcome run = Member("version.bat", {kVia, kAMac});
    EXPECT_EQ(run.status, 0) << run.err;
    // Exactly the given number of mebibytes: 3 gives 3145728 bytes, and 0 gives no output at all.
    ASSERT_EQ(run.out.size(), c.mebibytes * 1024 * 1024);
    // Every line is 64 bytes, newline included, so 3 MiB makes 49152 lines.
    const std::size_t lines = run.out.size() / 64;
    for (std::size_t line = 0; line < lines; ++line) {
      ASSERT_EQ(run.out[line * 64 + 63], '\n') << "line " << line + 1;
    }
    if (lines > 0) {
      // rfind(..., 0) == 0 tests that the output starts with the first line's header, which also
      // states the total count.
      EXPECT_EQ(run.out.rfind("version.bat line 1 of " + std::to_string(lines) + ": ", 0), 0u);
      const std::string last = "version.bat line " + std::to_string(lines) + " of ";
      // The last line begins 64 bytes before the end.
      EXPECT_EQ(run.out.compare(run.out.size() - 64, last.size(), last), 0);
    }
    EXPECT_EQ(Result("verinfo.txt"), std::string(kOldFirmware) + "\n");
  }
}

TEST_F(SimKernel, FaultIndentedUnderATargetHoldsOnlyForThatTarget) {
  // This uses a shipped bench, whose targets carry their own fault lines.
  std::string batch = ReadAll(std::string(VOR_SIM_BENCHES) + "/batch.txt");
  // 13 is the length of "flash-ms 5000", which is replaced by "flash-ms 0" to keep the three
  // flashes quick.
  batch.replace(batch.find("flash-ms 5000"), 13, "flash-ms 0");
  LayOut(batch);
  struct Case {
    const char* mac;
    int status;
    const char* firmware;
  } cases[] = {{"00-01-40-12-34-56", 0, kKitBuild},
               {"00-01-40-12-34-57", -105, kOldFirmware},
               {"00-01-40-12-34-58", 0, kKitBuild}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mac);
    // Each target must first be reachable by read.exe, so a failing flash comes from that target's
    // own fault.
    EXPECT_EQ(Member("read.exe", {"-i", kVia, "-m", c.mac, "-a", "0x0"}).status, 0);
    Outcome flash = Member("program_flash.bat", {kVia, c.mac, "Coax_4-20_1.0",
                                                 "../Tool/prm_VOR512.inf", c.mac, "NO_PRM_INF"});
    EXPECT_EQ(flash.status, c.status) << flash.err;
    EXPECT_EQ(FirmwareOf(c.mac), c.firmware);
  }
  // The first target is the one the address query names.
  EXPECT_EQ(Member("query_address.bat", {kVia}).status, 0);
  EXPECT_EQ(Result("query_address.tmp"), "00:01:40:12:34:56\n");
}

TEST_F(SimKernel, EveryShippedBenchLaysOutByItsName) {
  int benches = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(VOR_SIM_BENCHES)) {
    if (entry.path().extension() != ".txt") continue;
    ++benches;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    // Passing the bench by name, not by path, makes the tool find it among the shipped benches.
    Outcome laid =
        RunProgram(VOR_LAY_OUT_KERNEL, {"--bench", name, VOR_SIM_PATH, home_.path()}, home_.path());
    EXPECT_EQ(laid.status, 0) << laid.err;
    EXPECT_EQ(ReadAll(kernel() + "/sim_bench.txt"), ReadAll(entry.path().string()));
    // Each shipped bench must also parse back with at least one target.
    EXPECT_FALSE(LoadedBench().targets.empty());
  }
  // At least nine shipped benches must be found, so an emptied or missing folder does not pass.
  EXPECT_GE(benches, 9);
}

TEST(SimBench, MistakesNameTheirLine) {
  struct Case {
    std::string text;
    const char* line;
  } cases[] = {
      {"a-target 00-01-40-12-34-56\nfirmware 1\ndevice-type 1\ndevinf x\n", "line 1:"},  // no via
      {"flash-ms 10\na-target 00-01-40-12-34-5a\n", "line 2:"},
      {"via 127.0.0.1\n", "line 1:"},
      {"# ok\nfault program_flash.bat explode\n", "line 2:"},
      {"fault flash.bat status 1\n", "line 1:"},
      {"fault read.exe status 300\n", "line 1:"},
      {"fault version.bat hang 5\n", "line 1:"},
      {"fault version.bat flood lots\n", "line 1:"},
      {"fault version.bat flood 100001\n", "line 1:"},
      {"fault version.bat wait-key now\n", "line 1:"},
      {BenchText("  b-target 00-01-40-AB-CD-03 loud 0.1 a b\n"), "line 11:"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseBench(c.text, error)) << c.text;
    // rfind(..., 0) == 0 checks that the message begins with the line that holds the mistake.
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
  }
  std::string error;
  // A well-formed fault line at the margin of a valid bench is accepted.
  EXPECT_TRUE(ParseBench(BenchText("fault per_test.bat delay 5\n"), error)) << error;
}

TEST(SimBench, FaultSwitchesOfATargetLieOverThoseOfEveryTarget) {
  const std::string text =
      "  fault version.bat status 1\n"  // indented, but no target yet: every target's
      "a-target 00-01-40-00-00-01\n"
      "  via 10.0.0.1\n  firmware 1\n  device-type 21\n  devinf hw=Coax 4-20 #1.0 pin=0\n"
      "  fault version.bat hang\n"
      "  fault read.exe unreachable\n"
      "fault version.bat flood\n"  // at the margin: every target's
      "a-target 00-01-40-00-00-02\n"
      "  via 10.0.0.2\n  firmware 1\n  device-type 21\n  devinf hw=Coax 4-20 #1.0 pin=0\n"
      "\tfault version.bat status -9\n"
      "  fault version.bat hang-ignore-term\n"
      "  fault get_devinf.bat wait-key\n";
  std::string error;
  std::optional<Bench> bench = ParseBench(text, error);
  ASSERT_TRUE(bench) << error;
  // The pointers stay valid because bench is not changed afterwards.
  const ATarget* first = &bench->targets.at(0);
  const ATarget* second = &bench->targets.at(1);
  struct Case {
    const char* member;
    const ATarget* target;
    std::optional<int> status;
    Hang hang;
    std::optional<int> flood_mb;
    bool unreachable;
    bool wait_key;
  } cases[] = {
      {"version.bat", nullptr, 1, Hang::kNo, 100, false, false},
      {"version.bat", first, 1, Hang::kYes, 100, false, false},
      {"version.bat", second, -9, Hang::kIgnoreTerm, 100, false, false},
      {"read.exe", first, std::nullopt, Hang::kNo, std::nullopt, true, false},
      {"read.exe", second, std::nullopt, Hang::kNo, std::nullopt, false, false},
      {"get_devinf.bat", first, std::nullopt, Hang::kNo, std::nullopt, false, false},
      {"get_devinf.bat", second, std::nullopt, Hang::kNo, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + (c.target ? " for " + c.target->mac : " for all"));
    // A null target asks for the switches that hold for every target. Per the cases above, a flood
    // switch without a number reads as 100.
    Faults faults = bench->FaultsOf(c.member, c.target);
    EXPECT_EQ(faults.status, c.status);
    EXPECT_EQ(faults.hang, c.hang);
    EXPECT_EQ(faults.flood_mb, c.flood_mb);
    EXPECT_EQ(faults.unreachable, c.unreachable);
    EXPECT_EQ(faults.wait_key, c.wait_key);
  }
  // A firmware change keeps a target's own switches where they were.
  std::optional<std::string> edited = bench->WithFirmware("00-01-40-00-00-02", "2");
  ASSERT_TRUE(edited);
  std::optional<Bench> again = ParseBench(*edited, error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->FaultsOf("version.bat", &again->targets.at(1)).status, -9);
}

TEST(SimBench, HardwareConfigurationFollowsTheDeviceInformationLine) {
  struct Case {
    const char* devinf;
    const char* config;
  } cases[] = {
      {"x hw=Coax 4-20 #1.0 pin=0", "Coax_4-20_1.0"},
      {"hw=Coax 4-20 # 1.0 pin=0", "Coax_4-20_1.0"},
      {"hw=Coax_4-20_1.0 pin=0", "Coax_4-20_1.0"},
      {"hw=Coax 4-20 1.0 pin=0", "Coax"},
      {"hw=Coax 4-20 #1.0", ""},
      {"model VOR512", ""},
  };
  // The configuration is the hw= words up to pin=, with "#" and blanks dropped and the words
  // joined by underscores. Without that form, only the first word (or nothing) is taken.
  for (const Case& c : cases) EXPECT_EQ(HardwareConfigOf(c.devinf), c.config) << c.devinf;
}

}  // namespace
