// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's simulated toolchain: where it goes, where the simulator is found, and a layout that
// keeps the user's bench between runs and renews the simulator.
#include "demo/demo_kernel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Owns a fresh folder under the system temporary folder for one test; mkdtemp replaces the six X's
// in place and creates the folder, and if it fails path_ stays empty.
class Folder {
 public:
  Folder() {
    // The string's own buffer is handed to mkdtemp, which writes the unique name into it, so the
    // same string then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "vor-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    // Owner rights are added back first so that a folder a test made read-only, as the locked one
    // below, can still be emptied; errors are ignored because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Creates any missing parent folders and truncates an existing file; with executable the owner's
// read, write and run bits are added to whatever the file already had.
void Write(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// Reads in binary so carriage returns and trailing newlines are compared byte for byte.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A sources folder as the package installs it, with a stand-in simulator.
DemoSources MakeSources(const std::string& folder, const std::string& simulator) {
  // The simulator must be executable: FindDemoSources passes over a vor_sim without run
  // permission, as the next test shows.
  Write(folder + "/vor_sim", simulator, true);
  Write(folder + "/benches/demo.txt", "flash-ms 3000\n");
  Write(folder + "/prm_VOR512.inf", "[prm]\n");
  return DemoSources{folder};
}

// The lookup owns its own copy of the map; a name that is absent gives nullopt, which differs from
// a name set to "" as in the second case below.
EnvironmentLookup Env(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(DemoFolderTest, FollowsXdgDataHomeAndFallsBackToTheHomeFolder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string folder;
  };
  // An absolute XDG_DATA_HOME is used as it is, for example "/data" becomes
  // "/data/vor-upgrade/demo"; an empty or relative one falls back to HOME plus ".local/share"; a
  // relative HOME, or no HOME, gives "".
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/tech"}}, "/data/vor-upgrade/demo"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/tech"}}, "/home/tech/.local/share/vor-upgrade/demo"},
      // A relative XDG_DATA_HOME is to be ignored.
      {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/tech"}},
       "/home/tech/.local/share/vor-upgrade/demo"},
      {{{"HOME", "/home/tech"}}, "/home/tech/.local/share/vor-upgrade/demo"},
      {{{"HOME", "relative"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DemoFolder(Env(c.env)), c.folder);
}

TEST(DemoSourcesTest, TheInstalledFolderComesFirstThenTheBuildFolder) {
  // The first candidate is the executable's grandparent plus "lib/vor-upgrade" and the second its
  // great-grandparent plus "sim": "/usr/bin/x" gives "/usr/lib/vor-upgrade" and "/" plus "sim",
  // and "/b/build/src/cli/x" gives "/b/build/src/lib/vor-upgrade" and "/b/build/sim".
  EXPECT_THAT(DemoSourceCandidates("/usr/bin/vor-upgrade-cli"),
              testing::ElementsAre("/usr/lib/vor-upgrade", "/sim"));
  EXPECT_THAT(DemoSourceCandidates("/b/build/src/cli/vor-upgrade-cli"),
              testing::ElementsAre("/b/build/src/lib/vor-upgrade", "/b/build/sim"));
  EXPECT_TRUE(DemoSourceCandidates("").empty());

  Folder root;
  const std::string installed = root.path() + "/installed";
  const std::string built = root.path() + "/built";
  MakeSources(built, "#!/bin/sh\n");
  fs::create_directories(installed);
  Write(installed + "/vor_sim", "not executable");  // no run permission: not a simulator
  std::string error;
  // Candidates are tried in order, and the first one holding an executable vor_sim is taken, so
  // the installed folder loses here only because its simulator cannot run.
  const std::optional<DemoSources> found = FindDemoSources({installed, built}, error);
  ASSERT_TRUE(found.has_value()) << error;
  EXPECT_EQ(found->folder, built);

  const std::optional<DemoSources> none = FindDemoSources({installed}, error);
  EXPECT_FALSE(none.has_value());
  // When no candidate qualifies, the error text names both the missing simulator and each folder
  // searched.
  EXPECT_THAT(error, HasSubstr("vor_sim is not installed"));
  EXPECT_THAT(error, HasSubstr(installed));
}

TEST(LayOutDemoTest, LaysOutTheToolchainKeepsTheBenchAndRenewsTheSimulator) {
  Folder root;
  const DemoSources sources = MakeSources(root.path() + "/lib", "#!/bin/sh\necho one\n");
  const std::string dest = root.path() + "/data/vor-upgrade/demo";
  // LayOutDemo returns nullopt on success and an error text otherwise.
  ASSERT_EQ(LayOutDemo(sources, dest), std::nullopt);

  const fs::path kernel = fs::path(dest) / "Kernel";
  // Every Windows-named kernel member is a symlink to the one simulator, so a single program
  // answers all of these names.
  for (const char* member :
       {"read.exe", "version.bat", "get_device_type.bat", "get_devinf.bat", "query_address.bat",
        "get_stations.bat", "per_test.bat", "program_flash.bat"}) {
    EXPECT_TRUE(fs::is_symlink(kernel / member)) << member;
    // A relative link target keeps each link valid when the whole demo folder is moved.
    EXPECT_EQ(fs::read_symlink(kernel / member), "vor_sim") << member;  // moves with the folder
  }
  EXPECT_EQ(Read(kernel / "vor_sim"), "#!/bin/sh\necho one\n");
  EXPECT_NE(fs::status(kernel / "vor_sim").permissions() & fs::perms::owner_exec, fs::perms::none);
  // The bench is copied from benches/demo.txt into Kernel/sim_bench.txt, and the prm file goes
  // into a Tool folder beside Kernel.
  EXPECT_EQ(Read(kernel / "sim_bench.txt"), "flash-ms 3000\n");
  EXPECT_EQ(Read(fs::path(dest) / "Tool" / "prm_VOR512.inf"), "[prm]\n");

  // The user edits the bench; a newer package brings a newer simulator.
  Write(kernel / "sim_bench.txt", "flash-ms 50\nflash-fail -105\n");
  // Simulator() points at the vor_sim inside the sources folder, so this write stands in for a
  // newer package.
  Write(sources.Simulator(), "#!/bin/sh\necho two\n", true);
  ASSERT_EQ(LayOutDemo(sources, dest), std::nullopt);
  EXPECT_EQ(Read(kernel / "sim_bench.txt"), "flash-ms 50\nflash-fail -105\n");
  EXPECT_EQ(Read(kernel / "vor_sim"), "#!/bin/sh\necho two\n");
  // A second layout replaces the simulator, keeps the edited bench, and leaves no vor_sim.new file
  // behind.
  EXPECT_FALSE(fs::exists(kernel / "vor_sim.new"));
}

TEST(LayOutDemoTest, AFolderThatCannotBeWrittenIsNamedInTheError) {
  // Root ignores permission bits, so the write would succeed and the test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  Folder root;
  const DemoSources sources = MakeSources(root.path() + "/lib", "#!/bin/sh\n");
  const std::string locked = root.path() + "/locked";
  fs::create_directories(locked);
  // Replacing the bits with read and execute only removes write permission, so creating "demo"
  // inside this folder fails.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  const std::optional<std::string> error = LayOutDemo(sources, locked + "/demo");
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr(locked + "/demo"));
}

TEST(PrepareDemoTest, SaysWhatIsMissing) {
  Folder root;
  // An empty environment leaves no data folder to choose, and the error mentions XDG_DATA_HOME.
  const DemoHome no_folder = PrepareDemo("/usr/bin/vor-upgrade", Env({}));
  EXPECT_THAT(no_folder.error, HasSubstr("XDG_DATA_HOME"));
  const DemoHome no_simulator =
      PrepareDemo(root.path() + "/bin/vor-upgrade", Env({{"XDG_DATA_HOME", root.path()}}));
  EXPECT_THAT(no_simulator.error, HasSubstr("vor_sim is not installed"));
  EXPECT_TRUE(no_simulator.folder.empty());

  MakeSources(root.path() + "/lib/vor-upgrade", "#!/bin/sh\n");
  const DemoHome ready =
      PrepareDemo(root.path() + "/bin/vor-upgrade", Env({{"XDG_DATA_HOME", root.path()}}));
  EXPECT_EQ(ready.error, "");
  // XDG_DATA_HOME is root, so the demo lands in root/vor-upgrade/demo, and PrepareDemo has already
  // laid out the simulator there.
  EXPECT_EQ(ready.folder, root.path() + "/vor-upgrade/demo");
  EXPECT_TRUE(fs::is_regular_file(ready.folder + "/Kernel/vor_sim"));
}

}  // namespace
