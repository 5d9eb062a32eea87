// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of RunTool, the POSIX start and wait, the Kernel folder protocol and the text-mode reader,
// against real bash members in a temporary home folder.
#include "toolchain/run_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/recorder_desk.h"
#include "support/temp_home.h"
#include "toolchain/kernel_folder.h"
#include "toolchain/linux/child_wait.h"
#include "toolchain/process.h"

namespace fs = std::filesystem;

namespace {

// equivalent compares the files, not the strings, so a path through a link or ".." still matches;
// any error gives false.
bool CwdIs(const std::string& path) {
  std::error_code error;
  return fs::equivalent(fs::current_path(), path, error);
}

// Reads the whole file in binary; an unreadable file gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Children of this process still in the process table (zombies included).
std::vector<pid_t> ChildrenOfThisProcess() {
  // Without /proc the list is empty, which callers read as no children left.
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    // Only all-digit names are processes; names such as "self" fail the *end check.
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::string stat = Slurp("/proc/" + std::string(entry->d_name) + "/stat");
    // "pid (comm) state ppid ...": comm may hold blanks, so parse after the last ')'.
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(paren + 1));
    char state = 0;
    long ppid = 0;
    // After the ')' come the state letter, then the parent pid.
    rest >> state >> ppid;
    if (ppid == ::getpid()) children.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return children;
}

// Each test gets a fresh home, made current, and a desk that records every box shown.
class ToolTest : public testing::Test {
 protected:
  // The member's line in calls.log: name|working directory|words... (printf leaves one '|' for
  // no words at all).
  std::string CallLine(const std::string& name, const std::vector<std::string>& words) const {
    // Members run by a KernelFolder have Kernel as their working directory. For example,
    // ("echo.bat", {"a", "b"}) gives "echo.bat|<kernel>|a|b", and no words gives
    // "echo.bat|<kernel>|".
    std::string line = name + "|" + home_.kernel();
    for (const std::string& word : words) line += "|" + word;
    return words.empty() ? line + "|" : line;
  }

  // Steps 2 to 4 of the protocol with one member; HomeDir is current again afterwards.
  std::int32_t RunInside(KernelFolder& kernel, const std::string& member,
                         const std::string& args = "") {
    // EXPECT rather than ASSERT, since this helper returns a value.
    EXPECT_TRUE(kernel.Enter());
    std::int32_t status = kernel.Run(desk_, member, args).status();
    kernel.Leave();
    // Leave must bring the home folder back as the current directory.
    EXPECT_TRUE(CwdIs(home_.path()));
    return status;
  }

  TempHome home_;
  RecorderDesk desk_;
};

// One member body, the status it must yield, and how it ended; exiting is the default.
struct StatusCase {
  const char* body;
  std::int32_t status;
  MemberEnd end = MemberEnd::kExited;
};

// An exit code is one byte, read as signed: 151 - 256 = -105, 255 gives -1, 128 gives -128, and
// bash's exit -105 leaves 151. A signal gives -(128 + number): SEGV, 11, gives -139; KILL, 9,
// gives -137.
const StatusCase kStatusCases[] = {
    {"exit 0", 0},
    {"exit 7", 7},
    {"exit -1", -1},
    {"exit -105", -105},
    {"exit 151", -105},
    {"exit 255", -1},
    {"exit 128", -128},
    {"kill -SEGV $$", -139, MemberEnd::kSignalled},
    {"kill -KILL $$", -137, MemberEnd::kSignalled},
};

// status.bat is rewritten for each case and run by absolute path, with no KernelFolder.
TEST_F(ToolTest, StatusIsSignExtendedAndSignalsAreNegative) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(c.body);
    home_.WriteMember("status.bat", c.body);
    const MemberOutcome outcome = RunTool(desk_, home_.kernel() + "/status.bat", "");
    EXPECT_EQ(outcome.status(), c.status);
    // An exit of -1 is an exit: only the end tells it from a member that never ran.
    EXPECT_EQ(outcome.end, c.end);
  }
  // No exit status and no signal shows a box.
  EXPECT_TRUE(desk_.boxes.empty());
}

// What happened to the member, for the members that never ran or that we stopped: the status
// alone (-1, or a signal's) cannot tell these apart from a member that exited or died.
TEST_F(ToolTest, TheOutcomeSaysWhatHappenedToTheMember) {
  home_.WriteMember("sleeper.bat", "sleep 30");
  // A short binary file, not a script, without run permission: it cannot be started.
  std::ofstream(home_.kernel() + "/binary.bat") << std::string("\x7f" "ELF\x02\x01", 6);
  ::chmod((home_.kernel() + "/binary.bat").c_str(), 0644);
  // The desk stops the member as soon as it has started.
  desk_.on_member_started = [](MemberControl& control) { control.Stop(); };
  // The signal that carried the stop out does not make it "signalled".
  const MemberOutcome stopped = RunTool(desk_, home_.kernel() + "/sleeper.bat", "");
  EXPECT_EQ(stopped.end, MemberEnd::kStopped);
  // Stopping kills the member, so its status falls below -128 as a signal's would.
  EXPECT_LT(stopped.status(), -128);
  // Reset so that the later runs are not stopped.
  desk_.on_member_started = nullptr;

  // Both outcomes carry -1; only the end tells a missing member from one that could not start.
  EXPECT_EQ(RunTool(desk_, home_.kernel() + "/missing.bat", ""),
            (MemberOutcome{MemberEnd::kNotFound, -1}));
  EXPECT_TRUE(RunTool(desk_, home_.kernel() + "/missing.bat", "").Missing());
  EXPECT_EQ(RunTool(desk_, home_.kernel() + "/binary.bat", ""),
            (MemberOutcome{MemberEnd::kNotStarted, -1}));
  // Only the missing member has a box.
  ASSERT_EQ(desk_.boxes.size(), 2u);
  // missing.bat ran twice, giving the two boxes; the binary file gave none.
  EXPECT_EQ(desk_.boxes[0].text, "Err: Can't find " + home_.kernel() + "/missing.bat");
}

// The same table, but the child is reaped through the watcher-thread waiter instead of RunTool.
TEST_F(ToolTest, WatcherThreadWaitGivesTheSameStatuses) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(c.body);
    home_.WriteMember("status.bat", c.body);
    // Spawned with no words.
    std::optional<pid_t> pid = posix_process::Spawn(home_.kernel() + "/status.bat", {});
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(posix_process::WaitForChild(desk_, *pid, posix_process::Waiter::kWatcherThread),
              c.status);
  }
  // Every child was reaped; no zombie remains.
  EXPECT_TRUE(ChildrenOfThisProcess().empty());
}

// The leaves hold double blanks, both kinds of quote, non-ASCII bytes and "$(x)", which a shell
// would expand.
TEST(ToolHome, OddHomeFolderNamesWork) {
  const char* kLeaves[] = {"with  spaces", "quote\"d 'single'", "n\xC3\xA4me \xE2\x82\xAC$(x)"};
  for (const char* leaf : kLeaves) {
    SCOPED_TRACE(leaf);
    TempHome home(leaf);
    RecorderDesk desk;
    // read.exe runs by absolute path from HomeDir, so its logged working directory is the home
    // path.
    home.WriteMember("read.exe", "exit 4");
    home.WriteMember("version.bat", "echo 2.7.3 > verinfo.txt");
    // By absolute path, from HomeDir.
    EXPECT_EQ(RunTool(desk, home.kernel() + "/read.exe", "-i 1.2.3.4 -m 00-01").status(), 4);
    // By bare name, inside the Kernel folder.
    {
      KernelFolder kernel(home.path(), {"verinfo.txt"});
      ASSERT_TRUE(kernel.Enter());
      // The leading blank is dropped; the log shows the single word 1.2.3.4.
      EXPECT_EQ(kernel.Run(desk, "version.bat", " 1.2.3.4").status(), 0);
      kernel.Leave();
      EXPECT_EQ(kernel.Read("verinfo.txt"), "2.7.3\n");
    }
    EXPECT_TRUE(desk.boxes.empty());
    EXPECT_TRUE(CwdIs(home.path()));
    // The first call ran in the home folder and the second in Kernel, and each word arrived
    // intact.
    EXPECT_EQ(home.Calls(),
              (std::vector<std::string>{"read.exe|" + home.path() + "|-i|1.2.3.4|-m|00-01",
                                        "version.bat|" + home.kernel() + "|1.2.3.4"}));
  }
}

TEST_F(ToolTest, MissingMemberShowsTheBoxAndLeavesTheDirectoryAlone) {
  {
    // No Leave is called; the destructor must bring back the home folder.
    KernelFolder kernel(home_.path(), {"verinfo.txt"});
    ASSERT_TRUE(kernel.Enter());
    EXPECT_EQ(kernel.Run(desk_, "version.bat", " 1.2.3.4").status(), -1);
  }
  EXPECT_TRUE(CwdIs(home_.path()));
  const std::string absolute = home_.kernel() + "/read.exe";
  EXPECT_EQ(RunTool(desk_, absolute, "-i x").status(), -1);
  // The box names the member as it was given: a bare name inside Kernel, the full path otherwise.
  EXPECT_EQ(desk_.boxes, (std::vector<RecordedBox>{ErrorBox("Err: Can't find version.bat"),
                                                   ErrorBox("Err: Can't find " + absolute)}));
}

// A directory named like the member counts as missing and shows the same box as an absent file.
TEST_F(ToolTest, DirectoryNamedLikeTheMemberIsMissing) {
  fs::create_directory(home_.kernel() + "/version.bat");
  EXPECT_EQ(RunTool(desk_, "Kernel/version.bat", "").status(), -1);
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Err: Can't find Kernel/version.bat")});
  // These helpers take paths relative to the current directory, here the home folder; an empty
  // path is no file.
  EXPECT_FALSE(IsPlainFile("Kernel/version.bat"));
  EXPECT_TRUE(IsFolder("Kernel/version.bat"));
  EXPECT_TRUE(IsFolder("Kernel"));
  EXPECT_FALSE(IsFolder("Kernel/none"));
  EXPECT_FALSE(IsPlainFile(""));
}

// Text members the kernel will not execute, for lack of run permission or of "#!", still run
// through the shell and give their exit 3.
TEST_F(ToolTest, MembersTheKernelWillNotRunGoThroughTheShell) {
  struct Case {
    const char* what;
    mode_t mode;
    bool shebang;
  };
  const Case kCases[] = {
      {"no run permission", 0644, true},
      {"no recognised format", 0755, false},
      {"neither", 0600, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Not .bat: a .bat text without "#!" is a Windows batch file, run through Wine.
    const std::string file = home_.kernel() + "/plain";
    std::ofstream(file, std::ios::trunc)
        << (c.shebang ? "#!/bin/bash\n" : "")
        << "printf '%s|' \"$0\" \"$@\" > \"$(dirname \"$0\")/out\"\n"
        << "exit 3\n";
    ::chmod(file.c_str(), c.mode);
    // " a  b" splits into the words a and b, and $0 is the member's path.
    EXPECT_EQ(RunTool(desk_, file, " a  b").status(), 3);
    EXPECT_EQ(home_.ReadFile("Kernel/out"), file + "|a|b|");
  }
  EXPECT_TRUE(desk_.boxes.empty());
}

TEST_F(ToolTest, MemberThatCannotStartGivesMinusOneWithoutBox) {
  home_.WriteMember("busy.bat", "exit 0");
  // Linux refuses to execute a file that is open for writing (ETXTBSY).
  const std::string file = home_.kernel() + "/busy.bat";
  // This write descriptor stays open during RunTool; O_CLOEXEC keeps it from the child.
  const int writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // -1 with no box, unlike a missing member; an empty calls.log shows the script never ran.
  EXPECT_EQ(RunTool(desk_, file, "").status(), -1);
  ::close(writer);
  EXPECT_TRUE(desk_.boxes.empty());
  EXPECT_TRUE(home_.Calls().empty());
}

// The line splits on blanks and tabs only, and each piece reaches the member as one argument.
TEST_F(ToolTest, WordsArriveUnchangedWithoutAnyShell) {
  home_.WriteMember("echo.bat", "exit 0");
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case kCases[] = {
      {"", {}},
      {"   a   b\t\tc  ", {"a", "b", "c"}},
      {" $(touch made1) ; touch made2 `touch made3`",
       {"$(touch", "made1)", ";", "touch", "made2", "`touch", "made3`"}},
      {" %s %d * ?? 'q' \"dq\" \\ > made4 | x &",
       {"%s", "%d", "*", "??", "'q'", "\"dq\"", "\\", ">", "made4", "|", "x", "&"}},
  };
  std::vector<std::string> expected;
  // No result names, so nothing is cleared.
  KernelFolder kernel(home_.path(), {});
  for (const Case& c : kCases) {
    EXPECT_EQ(RunInside(kernel, "echo.bat", c.line), 0);
    expected.push_back(CallLine("echo.bat", c.words));
  }
  // Words holding '|' cannot be told apart in the log; the table has none but "|" itself.
  EXPECT_EQ(home_.Calls(), expected);
  // None of the shell constructs ran, neither in the home folder nor in Kernel.
  for (const char* made : {"made1", "made2", "made3", "made4"}) {
    EXPECT_FALSE(home_.Exists(made)) << made;
    EXPECT_FALSE(home_.Exists(std::string("Kernel/") + made)) << made;
  }
}

TEST_F(ToolTest, NoDescriptorOfOursReachesTheMember) {
  // A descriptor a library might leave without close-on-exec.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // At least 3, so it is beyond the standard streams and a real extra descriptor.
  ASSERT_GE(leaked, 3);
  home_.WriteMember("fds.bat", "ls /proc/$$/fd > fds.txt");
  KernelFolder kernel(home_.path(), {"fds.txt"});
  EXPECT_EQ(RunInside(kernel, "fds.bat"), 0);
  ::close(leaked);
  // Read after Leave, with the home folder current again.
  std::optional<std::string> listing = kernel.Read("fds.txt");
  ASSERT_TRUE(listing.has_value());
  std::istringstream in(*listing);
  std::set<std::string> fds;
  for (std::string fd; in >> fd;) fds.insert(fd);
  // bash keeps the script itself open on 255.
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "255"}));
}

// The constructor deletes the stale result before the run; a missing name is no error.
TEST_F(ToolTest, StaleResultIsDeletedBeforeTheRun) {
  home_.WriteFile("Kernel/verinfo.txt", "old\n");
  // The member exits 9 if the old file is still there.
  home_.WriteMember("version.bat", "[ -e verinfo.txt ] && exit 9; echo new > verinfo.txt");
  KernelFolder kernel(home_.path(), {"verinfo.txt", "absent.tmp"});
  EXPECT_FALSE(home_.Exists("Kernel/verinfo.txt"));
  EXPECT_EQ(RunInside(kernel, "version.bat"), 0);
  EXPECT_EQ(kernel.Read("verinfo.txt"), "new\n");
}

TEST_F(ToolTest, MemberThatWritesNothingFailsInsteadOfReadingTheOldResult) {
  home_.WriteFile("Kernel/verinfo.txt", "old\n");
  home_.WriteMember("version.bat", "exit 0");
  KernelFolder kernel(home_.path(), {"verinfo.txt"});
  EXPECT_EQ(RunInside(kernel, "version.bat"), 0);
  // The old file was deleted and nothing new was written, so there is no result.
  EXPECT_EQ(kernel.Read("verinfo.txt"), std::nullopt);
}

// Makes a file immutable for one scope, so that not even root can delete it.
class Immutable final {
 public:
  explicit Immutable(std::string path) : path_(std::move(path)) {
    // system returns 0 only when chattr succeeded; its error output is silenced.
    ok_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
  }
  ~Immutable() {
    // The flag is cleared only if it was set, so TempHome can delete the file afterwards.
    if (ok_) {
      [[maybe_unused]] int ignored = std::system(("chattr -i '" + path_ + "'").c_str());
    }
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

TEST_F(ToolTest, StaleResultThatCannotBeDeletedIsNeverRead) {
  home_.WriteFile("Kernel/verinfo.txt", "old\n");
  home_.WriteMember("version.bat", "echo new > verinfo.txt");
  Immutable lock(home_.kernel() + "/verinfo.txt");
  // The case needs an immutable file, so it is skipped where chattr fails.
  if (!lock.ok()) GTEST_SKIP() << "chattr +i is not available here (needs root and ext4 or alike)";
  KernelFolder kernel(home_.path(), {"verinfo.txt"});
  // The immutable file survived the constructor's deletion.
  EXPECT_TRUE(home_.Exists("Kernel/verinfo.txt"));
  // The status is not checked: the member's write to the immutable file fails.
  RunInside(kernel, "version.bat");
  EXPECT_EQ(home_.ReadFile("Kernel/verinfo.txt"), "old\n");
  // A result whose deletion failed is never handed out, even though the file is there.
  EXPECT_EQ(kernel.Read("verinfo.txt"), std::nullopt);
}

TEST(ToolHome, MissingKernelFolderIsNotEntered) {
  TempHome home("home", /*with_kernel=*/false);
  {
    KernelFolder kernel(home.path(), {"verinfo.txt"});
    // Enter fails and leaves the directory alone; the following Leave does nothing, and Path still
    // names home/Kernel.
    EXPECT_FALSE(kernel.Enter());
    EXPECT_TRUE(CwdIs(home.path()));
    kernel.Leave();
    EXPECT_EQ(kernel.Path(), home.path() + "/Kernel");
  }
  EXPECT_TRUE(CwdIs(home.path()));
}

TEST(ToolHome, LinkedKernelFolderLeavesBackToHome) {
  TempHome home("home", /*with_kernel=*/false);
  // The real folder sits beside the home folder under the same temporary root, so Kernel is a link
  // out of home.
  const std::string real = home.path() + "/../elsewhere/toolchain";
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, home.kernel());
  // WriteMember writes through the link into the real folder.
  home.WriteMember("version.bat", "echo 2.7.3 > verinfo.txt");
  RecorderDesk desk;
  KernelFolder kernel(home.path(), {"verinfo.txt"});
  ASSERT_TRUE(kernel.Enter());
  EXPECT_EQ(kernel.Run(desk, "version.bat", " 198.51.100.2").status(), 0);
  kernel.Leave();
  // Leave returns to the home path, not to the parent of the link's target.
  EXPECT_TRUE(CwdIs(home.path()));
  EXPECT_EQ(kernel.Read("verinfo.txt"), "2.7.3\n");
}

TEST_F(ToolTest, LeavesOnceAndOnDestruction) {
  {
    KernelFolder kernel(home_.path(), {});
    ASSERT_TRUE(kernel.Enter());
    EXPECT_TRUE(CwdIs(home_.kernel()));
    kernel.Leave();
    // The second Leave changes nothing.
    kernel.Leave();
    EXPECT_TRUE(CwdIs(home_.path()));
    // Entered again; the destructor must leave this time.
    ASSERT_TRUE(kernel.Enter());
  }
  EXPECT_TRUE(CwdIs(home_.path()));
}

// One text-mode case: file content, the bound in bytes read, and the text expected.
struct TextCase {
  const char* what;
  std::string content;
  std::size_t bound;
  std::string text;
};

// CRLF becomes LF, a lone CR is dropped, and Ctrl-Z ends the text. The bound counts raw bytes:
// "a\r\nbc" with bound 3 reads "a\r\n", which gives "a\n".
TEST_F(ToolTest, ReadsInTextMode) {
  const TextCase kCases[] = {
      {"CRLF", "a\r\nb\r\n", 100, "a\nb\n"},
      {"lone CR", "a\rb\r", 100, "ab"},
      {"Ctrl-Z mid-file",
       "ab\x1A"
       "cd\n",
       100, "ab"},
      {"no final newline", "abc", 100, "abc"},
      {"empty", "", 100, ""},
      {"longer than the bound", "abcdefgh\n", 4, "abcd"},
      {"CR counts toward the bound", "a\r\nbc", 3, "a\n"},
      {"NUL kept", std::string("a\0b", 3), 100, std::string("a\0b", 3)},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.what);
    home_.WriteFile("Kernel/r.tmp", c.content);
    // The path is relative to the home folder, which is current.
    EXPECT_EQ(ReadTextFile("Kernel/r.tmp", c.bound), c.text);
  }
  // 100 bytes over the bound; Read keeps exactly kResultFileBound.
  home_.WriteFile("Kernel/big.tmp", std::string(kResultFileBound + 100, 'x'));
  KernelFolder kernel(home_.path(), {});
  std::optional<std::string> big = kernel.Read("big.tmp");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->size(), kResultFileBound);
}

// Opening a FIFO with no writer would block and /dev/zero never ends, so none of these may be
// read; every name, as well as the absent one, gives nullopt.
TEST_F(ToolTest, OnlyRegularFilesAreReadAndNothingBlocks) {
  const std::string kernel_dir = home_.kernel();
  ASSERT_EQ(::mkfifo((kernel_dir + "/fifo.tmp").c_str(), 0644), 0);
  fs::create_directory(kernel_dir + "/dir.tmp");
  fs::create_symlink("/dev/zero", kernel_dir + "/device.tmp");
  fs::create_symlink("missing", kernel_dir + "/dangling.tmp");
  KernelFolder kernel(home_.path(), {});
  for (const char* name : {"fifo.tmp", "dir.tmp", "device.tmp", "dangling.tmp", "absent.tmp"}) {
    EXPECT_EQ(kernel.Read(name), std::nullopt) << name;
  }
}

// One member exits 1, the other dies by TERM; three rounds of each must all be reaped.
TEST_F(ToolTest, NoZombieIsLeft) {
  home_.WriteMember("a.bat", "exit 1");
  home_.WriteMember("b.bat", "kill -TERM $$");
  for (int i = 0; i < 3; ++i) {
    RunTool(desk_, home_.kernel() + "/a.bat", "");
    RunTool(desk_, home_.kernel() + "/b.bat", "");
  }
  EXPECT_TRUE(ChildrenOfThisProcess().empty());
}

}  // namespace
