// SPDX-License-Identifier: GPL-3.0-or-later
// Soak: a thousand members through the real runner and the real operations, with the process's
// descriptors, threads, memory and children compared before and after. A leak of one descriptor
// or one child per member shows here as a thousand.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_table.h"
#include "bridge/kernel_fixture.h"
#include "bridge/version.h"
#include "toolchain/run_tool.h"
#include "upgrade/hardware_check.h"

namespace {

// Entries of a /proc directory (".", ".." excluded).
int CountEntries(const std::string& dir) {
  int count = 0;
  if (DIR* listing = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(listing);
  }
  return count;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// This process's children still in the process table, zombies included.
int Children() {
  std::istringstream pids(Slurp("/proc/self/task/" + std::to_string(::getpid()) + "/children"));
  int count = 0;
  for (std::string pid; pids >> pid;) ++count;
  return count;
}

struct Footprint {
  int descriptors;
  int threads;
  int children;
  long resident_kib;
};

Footprint Measure() {
  // The listing's own descriptor is open while /proc/self/fd is read: count it out.
  return {CountEntries("/proc/self/fd") - 1, CountEntries("/proc/self/task"), Children(),
          ResidentKib()};
}

using SoakTest = KernelTest;

TEST_F(SoakTest, AThousandMembersLeaveNothingBehind) {
  QueryMembers("2.7.3 Dec 21 2006 00:25:10\n", "0x2b\n", "id=1 hw=Coax 4-20 #1.0 pin=0\n");
  home_.WriteMember("failing.bat", "exit 7");
  home_.WriteMember("killed.bat", "kill -TERM $$");
  int members = 0;
  const auto round = [&](int versions) {
    for (int i = 0; i < versions; ++i) {
      // version.bat, get_device_type.bat and get_devinf.bat.
      GetVersion(state_, desk_, log_);
      members += 3;
    }
    EXPECT_EQ(RunTool(desk_, home_.kernel() + "/failing.bat", " a b").status(), 7);
    EXPECT_EQ(RunTool(desk_, home_.kernel() + "/killed.bat", "").status(), -(128 + 15));
    EXPECT_TRUE(CheckHardwareConfig(state_, desk_, kTestMacText, log_));
    members += 3;
  };
  // Warm-up: the first runs set up what stays for the life of the process.
  round(5);
  const Footprint before = Measure();

  while (members < 1000) round(30);

  const Footprint after = Measure();
  EXPECT_GE(members, 1000);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.children, 0);
  EXPECT_EQ(before.children, 0);
  // The log memo and the call record grow by design; everything else must stay flat. The
  // sanitizer's allocator keeps freed memory in quarantine, so there only its leak check counts.
  if (!kAddressSanitizer) {
    EXPECT_LT(after.resident_kib - before.resident_kib, 4096);
  }
  // Every box was a success.
  for (const RecordedBox& box : desk_.boxes) EXPECT_EQ(box.caption, "Success");
  std::cout << "members " << members << ", descriptors " << before.descriptors << " -> "
            << after.descriptors << ", threads " << before.threads << " -> " << after.threads
            << ", resident KiB " << before.resident_kib << " -> " << after.resident_kib << "\n";
}

}  // namespace
