// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up without a window: the command line, the display check, the current directory and the
// choice of the home folder; and the real program's exit statuses for the starts that end early.
#include "app/startup_options.h"

#include "app/app_identity.h"
#include "app/current_directory.h"
#include "app/display_check.h"
#include "app/home_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <filesystem>
#include <map>

#include "common/kit.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Each case gives argv and the expected exit status (nullopt means the start goes on), a message
// fragment, a home and Qt's arguments. Both "-C DIR" and "--home=DIR" set the home. Qt's list
// keeps the program name and drops our own options.
TEST(StartupOptions, CommandLine) {
  struct Case {
    Args argv;
    std::optional<int> status;
    std::string message_part;
    std::optional<std::string> home;
    Args qt;
  };
  // Refusals end with status 2. --version and --help end with 0.
  const Case cases[] = {
      {{"vor-upgrade"}, std::nullopt, "", std::nullopt, {"vor-upgrade"}},
      {{"vor-upgrade", "--version"}, 0, "vor-upgrade 2.7.3RC5", std::nullopt, {}},
      {{"vor-upgrade", "-v"}, 0, "vor-upgrade 2.7.3RC5", std::nullopt, {}},
      {{"vor-upgrade", "--help"}, 0, "Usage: vor-upgrade [options]", std::nullopt, {}},
      {{"vor-upgrade", "-h"}, 0, "--home <DIR>", std::nullopt, {}},
      {{"vor-upgrade", "--bogus"}, 2, "Unknown option 'bogus'", std::nullopt, {}},
      {{"vor-upgrade", "-x"}, 2, "Unknown option 'x'", std::nullopt, {}},
      {{"vor-upgrade", "stray"}, 2, "unexpected argument 'stray'", std::nullopt, {}},
      {{"vor-upgrade", "--home"}, 2, "Missing value after '--home'", std::nullopt, {}},
      {{"vor-upgrade", "--home="}, 2, "--home needs a folder", std::nullopt, {}},
      {{"vor-upgrade", "-C", "/srv/bench"}, std::nullopt, "", "/srv/bench", {"vor-upgrade"}},
      {{"vor-upgrade", "--home=/srv/a b"}, std::nullopt, "", "/srv/a b", {"vor-upgrade"}},
      // Qt's own options go to Qt, with their values, in every spelling Qt accepts.
      {{"vor-upgrade", "-platform", "offscreen", "--home", "/x", "-style=fusion", "-reverse"},
       std::nullopt,
       "",
       "/x",
       {"vor-upgrade", "-platform", "offscreen", "-style=fusion", "-reverse"}},
      {{"vor-upgrade", "--platform", "xcb", "-display", ":3"},
       std::nullopt,
       "",
       std::nullopt,
       {"vor-upgrade", "--platform", "xcb", "-display", ":3"}},
      // A value that looks like an option is still the option's value.
      {{"vor-upgrade", "-style", "--home"},
       std::nullopt,
       "",
       std::nullopt,
       {"vor-upgrade", "-style", "--home"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.argv));
    const StartupOptions options = ParseStartupOptions(c.argv);
    EXPECT_EQ(options.exit_status, c.status);
    // An empty fragment is found at position 0, so cases without a message always pass this check.
    EXPECT_NE(options.message.find(c.message_part), std::string::npos) << options.message;
    EXPECT_EQ(options.home, c.home);
    // Qt's arguments matter only when the start goes on.
    if (!c.status) {
      EXPECT_EQ(options.qt_arguments, c.qt);
    }
  }
}

// "--no-history" is picked out among Qt's and our options. After "--" it is a stray argument, and
// the start is refused.
TEST(StartupOptions, NoHistory) {
  struct Case {
    Args argv;
    bool no_history;
    bool refused;
  };
  const Case cases[] = {
      {{"vor-upgrade"}, false, false},
      {{"vor-upgrade", "--no-history"}, true, false},
      {{"vor-upgrade", "-platform", "offscreen", "--no-history", "-C", "/x"}, true, false},
      // After "--" it is a stray argument, not the option.
      {{"vor-upgrade", "--", "--no-history"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.argv));
    const StartupOptions options = ParseStartupOptions(c.argv);
    EXPECT_EQ(options.no_history, c.no_history);
    EXPECT_EQ(options.exit_status.has_value(), c.refused);
  }
}

// --demo is only a flag at parse time; it sets no home.
TEST(StartupOptions, Demo) {
  EXPECT_FALSE(ParseStartupOptions({"vor-upgrade"}).demo);
  const StartupOptions demo = ParseStartupOptions({"vor-upgrade", "--demo", "--no-history"});
  EXPECT_TRUE(demo.demo);
  EXPECT_FALSE(demo.exit_status.has_value());
  EXPECT_EQ(demo.home, std::nullopt);  // the folder is laid out later, once the start goes on
}

// The timeout is given in seconds and kept in milliseconds: "45" gives 45000 and "0.25" gives 250.
// Zero, negative, non-numeric and "nan" values are refused with status 2.
TEST(StartupOptions, MemberTimeout) {
  EXPECT_EQ(ParseStartupOptions({"vor-upgrade"}).member_timeout, std::nullopt);
  EXPECT_EQ(ParseStartupOptions({"vor-upgrade", "--member-timeout", "45"}).member_timeout,
            std::chrono::milliseconds(45000));
  EXPECT_EQ(ParseStartupOptions({"vor-upgrade", "--member-timeout=0.25"}).member_timeout,
            std::chrono::milliseconds(250));
  for (const char* value : {"0", "-1", "soon", "nan"}) {
    const StartupOptions refused = ParseStartupOptions({"vor-upgrade", "--member-timeout", value});
    EXPECT_EQ(refused.exit_status, 2) << value;
    EXPECT_NE(refused.message.find("positive number of seconds"), std::string::npos) << value;
  }
  EXPECT_NE(ParseStartupOptions({"vor-upgrade", "--help"}).message.find("--member-timeout"),
            std::string::npos);
}

// rfind(x, 0) == 0 is a starts-with test: the window's version begins with the project's version.
TEST(StartupOptions, VersionIsTheProjectVersion) {
  // The package is versioned from project(); the window shows kUtilityVersion.
  EXPECT_EQ(std::string(kUtilityVersion).rfind(VOR_PROJECT_VERSION, 0), 0u);
}

// Rows: no variables, or an empty DISPLAY, gives no display. "xcb" needs DISPLAY and "wayland"
// needs WAYLAND_DISPLAY. A ';' list is usable if any entry is, and text after ':' is ignored.
// offscreen, minimal and vnc need neither. -platform beats QT_QPA_PLATFORM, and -display counts as
// a display.
TEST(StartupOptions, DisplayCheck) {
  struct Case {
    std::map<std::string, std::string> env;
    Args qt;
    bool usable;
  };
  const Case cases[] = {
      {{}, {}, false},
      {{{"DISPLAY", ""}}, {}, false},
      {{{"DISPLAY", ":0"}}, {}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, {}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
      {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, {}, false},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":0"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "minimal"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, {}, true},
      // The command line beats the environment.
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {"vor-upgrade", "-platform", "xcb"}, false},
      {{}, {"vor-upgrade", "-platform=offscreen"}, true},
      {{}, {"vor-upgrade", "-display", ":4"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.env) + " " + testing::PrintToString(c.qt));
    // An absent variable reads as nullopt, kept apart from a variable set to "".
    EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    const std::optional<std::string> message = NoDisplayMessage(c.qt, env);
    EXPECT_EQ(!message.has_value(), c.usable);
    if (message) {
      // Any refusal is exactly the shared message, with no variants.
      EXPECT_EQ(*message, kNoDisplayMessage);
    }
  }
}

// Autolaunch stays on when a session bus address is set, when the runtime dir holds a bus file, or
// when HOME is set and writable. With no HOME at all it is disabled even though the writability
// check would say yes.
TEST(StartupOptions, BusAutolaunchIsAvoidedOnlyWhereItWouldStall) {
  struct Case {
    std::map<std::string, std::string> env;
    bool bus_file;       // $XDG_RUNTIME_DIR/bus exists
    bool home_writable;
    bool disable;
  };
  const Case cases[] = {
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}, false, false, false},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/root"}}, true, false, false},
      {{{"HOME", "/home/tech"}}, false, true, false},  // an autolaunch there works
      {{{"HOME", "/root"}}, false, false, true},       // sudo -u: a home it cannot write
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/root"}}, false, false, true},
      {{}, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.env));
    EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    // The two callbacks answer "does this file exist" and "is this folder writable", so the case
    // table controls them.
    EXPECT_EQ(ShouldDisableBusAutolaunch(
                  env, [&](const std::string&) { return c.bus_file; },
                  [&](const std::string&) { return c.home_writable; }),
              c.disable);
  }
}

// TempHome moves into the folder, so removing it leaves the process in a deleted current
// directory.
TEST(StartupOptions, DeletedCurrentDirectoryIsAProblem) {
  TempHome home("gone", false);
  EXPECT_EQ(CurrentDirectoryProblem(), std::nullopt);
  fs::remove(home.path());
  const std::optional<std::string> problem = CurrentDirectoryProblem();
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("no longer exists"), std::string::npos) << *problem;
}

// Root reads any directory, so the check could not fail under root.
TEST(StartupOptions, UnreadableCurrentDirectoryIsAProblem) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempHome home("locked", false);
  fs::permissions(home.path(), fs::perms::owner_write);  // neither read nor search
  const std::optional<std::string> problem = CurrentDirectoryProblem();
  // Permissions are restored before the ASSERT, which returns early on failure and would leave a
  // folder that cannot be removed.
  fs::permissions(home.path(), fs::perms::owner_all);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("cannot be read"), std::string::npos) << *problem;
}

// A settings file of its own, so no test touches the user's.
class HomeFolderTest : public testing::Test {
 protected:
  // The settings live in an INI file inside the test's own temporary folder.
  HomeFolderTest() : settings(dir.filePath("vor.conf"), QSettings::IniFormat) {}
  // Creates the folder, with a Kernel subfolder when asked, and returns its path.
  std::string Make(const std::string& relative, bool with_kernel) {
    const fs::path path = fs::path(dir.path().toStdString()) / relative;
    fs::create_directories(with_kernel ? path / "Kernel" : path);
    return path.string();
  }
  std::string Cwd() { return fs::current_path().string(); }

  QTemporaryDir dir;
  QSettings settings;
  int asked = 0;
  std::optional<std::string> answer;
  // Counts every question and returns whatever `answer` holds at that moment.
  std::function<std::optional<std::string>()> ask = [this] {
    ++asked;
    return answer;
  };
};

// A given home beats everything. A current directory with Kernel comes next, then a remembered
// folder that still has Kernel. In every other case, including an empty current directory, the
// user is asked.
TEST_F(HomeFolderTest, ChoiceOrder) {
  const std::string with = Make("with", true);
  const std::string without = Make("without", false);
  const std::string other = Make("other", true);
  EXPECT_EQ(ChooseHomeSource(with, false, other), HomeSource::kCurrent);
  EXPECT_EQ(ChooseHomeSource(with, true, other), HomeSource::kGiven);
  EXPECT_EQ(ChooseHomeSource(without, true, std::nullopt), HomeSource::kGiven);
  EXPECT_EQ(ChooseHomeSource(without, false, other), HomeSource::kRemembered);
  EXPECT_EQ(ChooseHomeSource(without, false, without), HomeSource::kAsk);
  EXPECT_EQ(ChooseHomeSource(without, false, std::nullopt), HomeSource::kAsk);
  EXPECT_EQ(ChooseHomeSource("", false, std::nullopt), HomeSource::kAsk);
}

// The current directory has Kernel, so the remembered folder is ignored and nothing moves.
TEST_F(HomeFolderTest, AKernelFolderInTheCurrentDirectoryIsNeverQuestioned) {
  TempHome home("bench", true);
  RememberHome(settings, Make("elsewhere", true));
  SettleHomeFolder(false, settings, ask);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Cwd(), home.path());
}

// The picked folder becomes the current directory and is remembered.
TEST_F(HomeFolderTest, AskOnceThenUseTheRememberedFolder) {
  TempHome launcher("launcher", false);
  const std::string bench = Make("my bench", true);
  answer = bench;
  SettleHomeFolder(false, settings, ask);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Cwd(), bench);
  EXPECT_EQ(RememberedHome(settings), bench);

  // A later start from the launcher's folder goes straight to it.
  fs::current_path(launcher.path());
  // Started from a folder without Kernel, the remembered folder is used without asking.
  SettleHomeFolder(false, settings, ask);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Cwd(), bench);
}

// A pick of ".../Kernel/" is taken as its parent and stored without the trailing part.
TEST_F(HomeFolderTest, PickingTheKernelFolderItselfMeansItsParent) {
  TempHome launcher("launcher", false);
  const std::string bench = Make("bench", true);
  answer = bench + "/Kernel/";
  SettleHomeFolder(false, settings, ask);
  EXPECT_EQ(Cwd(), bench);
  EXPECT_EQ(RememberedHome(settings), bench);
}

// Both a cancel and a pick without Kernel leave the directory and settings alone, and each start
// asks again.
TEST_F(HomeFolderTest, CancelOrAFolderWithoutKernelChangesNothing) {
  TempHome launcher("launcher", false);
  for (const std::optional<std::string>& pick :
       {std::optional<std::string>(), std::optional<std::string>(Make("empty", false))}) {
    answer = pick;
    SettleHomeFolder(false, settings, ask);
    EXPECT_EQ(Cwd(), launcher.path());
    EXPECT_EQ(RememberedHome(settings), std::nullopt);
  }
  EXPECT_EQ(asked, 2);
}

// A given home is used even without Kernel and is never questioned.
TEST_F(HomeFolderTest, AGivenHomeIsNeverQuestioned) {
  TempHome given("given", false);
  SettleHomeFolder(true, settings, ask);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Cwd(), given.path());
}

// The remembered folder lost its Kernel, so the user is asked. Cancelling leaves the launcher's
// folder current.
TEST_F(HomeFolderTest, ARememberedFolderThatLostItsKernelIsAskedAgain) {
  TempHome launcher("launcher", false);
  const std::string old_bench = Make("old", false);
  RememberHome(settings, old_bench);
  answer = std::nullopt;
  SettleHomeFolder(false, settings, ask);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Cwd(), launcher.path());
}

// The real program, for the starts that end before any window.
struct Outcome {
  // Exit code, or -1 when the program did not exit normally.
  int status;
  QString out;
  QString err;
};

// Runs /bin/sh with `args` for up to 20 seconds. A null value in `env_changes` removes that
// variable; any other value sets it.
Outcome Start(const QStringList& args, const std::map<QString, QString>& env_changes,
              const QString& cwd = QDir::tempPath()) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : env_changes) {
    if (value.isNull()) {
      env.remove(name);
    } else {
      env.insert(name, value);
    }
  }
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(cwd);
  process.start(QStringLiteral("/bin/sh"), args);
  process.waitForFinished(20000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(StartupProgram, EarlyExits) {
  // The program's path is passed after the script, so the script sees it as $0.
  const QString app = QStringLiteral(VOR_APP_PATH);
  // Null strings remove all three variables, leaving no display.
  const std::map<QString, QString> no_display = {
      {"DISPLAY", QString()}, {"WAYLAND_DISPLAY", QString()}, {"QT_QPA_PLATFORM", QString()}};
  struct Case {
    QString script;
    std::map<QString, QString> env;
    int status;
    QString out;
    QString err;
  };
  const Case cases[] = {
      {"exec \"$0\" --version",
       {},
       0,
       "vor-upgrade 2.7.3RC5 (kit Coax_4-20_1.0, firmware 2.7.3 Dec 21 2006 00:25:10)\n",
       ""},
      {"exec \"$0\" --help", {}, 0, "-C, --home <DIR>", ""},
      {"exec \"$0\" --frobnicate", {}, 2, "", "Unknown option 'frobnicate'"},
      {"exec \"$0\" -C /nonexistent/bench", {}, 1, "", "cannot use the folder /nonexistent/bench"},
      {"exec \"$0\" --demo -C /srv/bench", {}, 2, "", "--demo and --home exclude each other"},
      // Nowhere to lay the demo out: said plainly before any window.
      {"exec \"$0\" --demo",
       {{"XDG_DATA_HOME", "relative"}, {"HOME", QString()}},
       1,
       "",
       "no folder for the demo"},
      // No display: one plain line and status 1, not Qt's abort.
      {"exec \"$0\"", no_display, 1, "",
       "no display: set DISPLAY or WAYLAND_DISPLAY, or use the command-line front end\n"},
      {"exec \"$0\" -platform xcb", no_display, 1, "", "no display:"},
      // Started in a directory that has been deleted.
      {"d=$(mktemp -d) && cd \"$d\" && rmdir \"$d\" && exec \"$0\"",
       {{"QT_QPA_PLATFORM", "offscreen"}},
       1,
       "",
       "the current directory no longer exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.toStdString());
    // "-c script app" runs the script with the program as $0.
    const Outcome run = Start({"-c", c.script, app}, c.env);
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    // An empty expected output means nothing at all may be printed.
    if (c.out.isEmpty()) {
      EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    } else {
      EXPECT_TRUE(run.out.contains(c.out)) << run.out.toStdString();
    }
    // An expected error ending in a newline must be the whole of stderr; any other non-empty one
    // is matched as a fragment.
    if (c.err.isEmpty() || c.err.endsWith('\n')) {
      EXPECT_EQ(run.err, c.err);  // nothing, or exactly this line
    } else {
      EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
    }
  }
}

}  // namespace
