// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing the result entries before a run: what is removed, what stays and is named in the log,
// and that no old link can carry a member's write out of the Kernel folder.
#include "toolchain/kernel_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/recorder_desk.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;

namespace {

// The home folder's name holds a blank. Every line the code under test logs lands in log_lines_.
class KernelFolderTest : public testing::Test {
 protected:
  // lstat does not follow links, so a link left in place counts as present even when it dangles.
  bool Present(const std::string& name) const {
    struct stat info {};
    return ::lstat((home_.kernel() + "/" + name).c_str(), &info) == 0;
  }

  // Members are built in declaration order, so log_lines_ exists before log_, whose callback
  // captures this.
  TempHome home_{"home dir"};
  RecorderDesk desk_;
  std::vector<std::string> log_lines_;
  Log log_{[this](const std::string& line) { log_lines_.push_back(line); }};
};

// One entry of each kind: a plain file, a dangling link, a link to a file outside Kernel, a link
// to a directory, a FIFO, a real directory, and a name that does not exist.
TEST_F(KernelFolderTest, RemovesEveryEntryButADirectoryWithoutFollowingLinks) {
  const std::string kernel = home_.kernel();
  const std::string outside = home_.path() + "/outside.txt";
  home_.WriteFile("outside.txt", "keep");
  home_.WriteFile("Kernel/plain.tmp", "old");
  fs::create_symlink("missing-target", kernel + "/dangling.tmp");
  fs::create_symlink(outside, kernel + "/to_outside.tmp");
  fs::create_symlink(home_.path(), kernel + "/to_dir.tmp");
  ASSERT_EQ(::mkfifo((kernel + "/fifo.tmp").c_str(), 0644), 0);
  fs::create_directory(kernel + "/dir.tmp");

  // The constructor alone clears the listed names; no Enter or Run is needed.
  KernelFolder folder(home_.path(),
                      {"plain.tmp", "dangling.tmp", "to_outside.tmp", "to_dir.tmp", "fifo.tmp",
                       "dir.tmp", "absent.tmp"},
                      log_);

  for (const char* gone :
       {"plain.tmp", "dangling.tmp", "to_outside.tmp", "to_dir.tmp", "fifo.tmp", "absent.tmp"}) {
    EXPECT_FALSE(Present(gone)) << gone;
  }
  // The links went, not what they pointed at.
  EXPECT_EQ(home_.ReadFile("outside.txt"), "keep");
  // The link to the home folder went, but the home folder itself is still there.
  EXPECT_TRUE(fs::is_directory(home_.path()));
  EXPECT_TRUE(fs::is_directory(kernel + "/dir.tmp"));
  // Exactly one line: the absent name and the removed entries are silent, and only the kept
  // directory is named.
  EXPECT_EQ(log_lines_, std::vector<std::string>{"Err: " + kernel +
                                                 "/dir.tmp is a directory where a result file "
                                                 "belongs; remove it."});
  // The directory that stayed is never handed out as a result.
  EXPECT_EQ(folder.Read("dir.tmp"), std::nullopt);
}

TEST_F(KernelFolderTest, MemberWriteThroughAnOldDanglingLinkStaysInTheFolder) {
  // Before, the link was left in place and the member's write went to its target, outside Kernel.
  const std::string escape = home_.path() + "/escaped.tmp";
  // The target does not exist, so a write through this link would create escaped.tmp outside
  // Kernel.
  fs::create_symlink(escape, home_.kernel() + "/result.tmp");
  home_.WriteMember("writer.bat", "echo fresh > result.tmp");

  KernelFolder folder(home_.path(), {"result.tmp"}, log_);
  ASSERT_TRUE(folder.Enter());
  EXPECT_EQ(folder.Run(desk_, "writer.bat", "").status(), 0);
  folder.Leave();

  EXPECT_FALSE(fs::exists(escape));
  EXPECT_FALSE(fs::is_symlink(home_.kernel() + "/result.tmp"));
  EXPECT_EQ(folder.Read("result.tmp"), "fresh\n");
  // Removing a link is no error, so nothing is logged.
  EXPECT_TRUE(log_lines_.empty());
}

TEST_F(KernelFolderTest, AnEntryThatCannotBeDeletedIsNamedAndNeverRead) {
  // Root deletes even without the write right, so the entry would go and the case would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from a read-only folder";
  home_.WriteFile("Kernel/result.tmp", "stale");
  // Without write on Kernel, unlink of result.tmp fails while the constructor runs.
  fs::permissions(home_.kernel(), fs::perms::owner_write, fs::perm_options::remove);

  KernelFolder folder(home_.path(), {"result.tmp"}, log_);
  // The right is restored at once, so Read can no longer fail for that reason, and TempHome can
  // clean up.
  fs::permissions(home_.kernel(), fs::perms::owner_write, fs::perm_options::add);

  EXPECT_EQ(folder.Read("result.tmp"), std::nullopt);
  ASSERT_EQ(log_lines_.size(), 1u);
  // rfind(..., 0) == 0 is a prefix test; the rest of the line is the system's error text.
  EXPECT_EQ(log_lines_[0].rfind("Err: Can't delete the old " + home_.kernel() + "/result.tmp: ", 0),
            0u)
      << log_lines_[0];
}

TEST_F(KernelFolderTest, WithoutALogTheDirectoryIsStillNeverRead) {
  fs::create_directory(home_.kernel() + "/dir.tmp");
  // The constructor is called without a log argument.
  KernelFolder folder(home_.path(), {"dir.tmp"});
  EXPECT_EQ(folder.Read("dir.tmp"), std::nullopt);
}

}  // namespace
