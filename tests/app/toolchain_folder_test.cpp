// SPDX-License-Identifier: GPL-3.0-or-later
// The toolchain folder: the chooser refuses a folder without Kernel and asks again; the window
// names its folder at the top of both logs and changes it from the memos' context menu.
#include "app/toolchain_folder.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <deque>
#include <filesystem>

#include "app/home_folder.h"
#include "app/startup_options.h"
#include "app/window_settings.h"
#include "history/ui/memo_menu.h"
#include "window_fixture.h"

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

class ToolchainFolderTest : public WindowTest {
 protected:
  // Creates the folder, with Kernel inside when asked, and returns its path.
  std::string Make(const std::string& relative, bool with_kernel) {
    const fs::path path = fs::path(dir.path().toStdString()) / relative;
    fs::create_directories(with_kernel ? path / "Kernel" : path);
    return path.string();
  }

  QTemporaryDir dir;
};

// The chooser asks until it gets a folder with Kernel or a cancel. A pick of the Kernel folder
// itself, with or without a trailing slash, means its parent. Each refusal names the refused
// folder.
TEST_F(ToolchainFolderTest, TheChooserRefusesAFolderWithoutKernelAndAsksAgain) {
  const std::string empty = Make("empty", false);
  const std::string bench = Make("bench", true);
  struct Case {
    std::vector<std::optional<std::string>> picks;
    std::optional<std::string> home;
    std::vector<std::string> refused;  // the folders named by the refusals, in order
  };
  const Case cases[] = {
      {{bench}, bench, {}},
      {{bench + "/Kernel"}, bench, {}},
      {{empty, bench + "/Kernel/"}, bench, {empty}},
      {{empty, empty, std::nullopt}, std::nullopt, {empty, empty}},
      {{std::nullopt}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Picks are handed out in order. Once they run out, the chooser sees a cancel.
    std::deque<std::optional<std::string>> picks(c.picks.begin(), c.picks.end());
    std::vector<std::string> refusals;
    const std::optional<std::string> picked_home = AskToolchainFolder(
        [&]() -> std::optional<std::string> {
          if (picks.empty()) return std::nullopt;
          std::optional<std::string> pick = picks.front();
          picks.pop_front();
          return pick;
        },
        [&](const std::string& why) { refusals.push_back(why); });
    EXPECT_EQ(picked_home, c.home);
    // Every pick was used, so the chooser did not stop asking early.
    EXPECT_TRUE(picks.empty());
    ASSERT_EQ(refusals.size(), c.refused.size());
    for (std::size_t i = 0; i < refusals.size(); ++i) {
      // The refusal text begins with the folder's path and " holds no Kernel folder".
      EXPECT_THAT(refusals[i], testing::StartsWith(c.refused[i] + " holds no Kernel folder"));
    }
  }
}

// Each log starts with exactly one line naming the home.
TEST_F(ToolchainFolderTest, BothLogsOpenWithTheToolchainFolder) {
  Open();
  for (const char* memo : {"UpgradeLogMemo", "DiagLogMemo"}) {
    EXPECT_EQ(Find<QPlainTextEdit>(memo)->toPlainText().toStdString(), "toolchain: " + home->path())
        << memo;
  }
}

// The chooser is offered the current home. The new folder becomes the window's home and the
// process's current directory, is remembered, and is added as a second line in both logs.
TEST_F(ToolchainFolderTest, TheMemoMenuChangesTheFolderAndRemembersIt) {
  const std::string bench = Make("other bench", true);
  QSettings settings(dir.filePath("vor.conf"), QSettings::IniFormat);
  std::vector<std::string> offered;
  TMainForm::Sources sources{&desk, &devices, &adapters};
  sources.settings = &settings;
  sources.choose_folder = [&](const std::string& current) -> std::optional<std::string> {
    offered.push_back(current);
    return bench;
  };
  form = std::make_unique<TMainForm>(sources);

  // Only the second item is set, and it calls the window's folder action; the menu lists it last.
  std::unique_ptr<QMenu> menu(
      MemoContextMenu(Find<QPlainTextEdit>("DiagLogMemo"),
                      MemoMenuItems{{}, [this] { form->ToolchainFolderClick(); }, {}, {}}));
  QAction* item = menu->actions().back();
  ASSERT_EQ(item->text(), kToolchainFolderItem);
  item->trigger();

  EXPECT_THAT(offered, ElementsAre(home->path()));
  EXPECT_EQ(form->State().HomeDir, bench);
  EXPECT_EQ(fs::current_path().string(), bench);
  EXPECT_EQ(RememberedHome(settings), bench);
  for (const char* memo : {"UpgradeLogMemo", "DiagLogMemo"}) {
    EXPECT_EQ(Find<QPlainTextEdit>(memo)->toPlainText().toStdString(),
              "toolchain: " + home->path() + "\ntoolchain: " + bench)
        << memo;
  }
  EXPECT_TRUE(desk.boxes.empty());
}

// With the folder item unset, "Save Log As..." is last. The third item decides enabling: each menu
// is built after `busy` is set, disabled while busy and enabled after.
TEST(MemoMenuFolderTest, TheItemIsOfferedOnlyWhereSetAndGreyedWhileBusy) {
  QPlainTextEdit memo;
  std::unique_ptr<QMenu> plain(MemoContextMenu(&memo, MemoMenuItems{[] {}, {}, {}, {}}));
  EXPECT_EQ(plain->actions().back()->text(), "Save Log As...");
  bool busy = true;
  const MemoMenuItems items{[] {}, [] {}, [&busy] { return !busy; }, {}};
  std::unique_ptr<QMenu> during(MemoContextMenu(&memo, items));
  EXPECT_FALSE(during->actions().back()->isEnabled());
  busy = false;
  std::unique_ptr<QMenu> after(MemoContextMenu(&memo, items));
  EXPECT_TRUE(after->actions().back()->isEnabled());
}

// "Member time limit..." asks with the limit in use, then remembers the answer (0: none).
TEST_F(ToolchainFolderTest, TheMemberTimeLimitIsAskedAndRemembered) {
  QSettings settings(dir.filePath("vor.conf"), QSettings::IniFormat);
  std::vector<std::optional<std::chrono::milliseconds>> offered;
  std::vector<std::optional<double>> answers{45.5, std::nullopt, 0.0};
  TMainForm::Sources sources{&desk, &devices, &adapters};
  sources.settings = &settings;
  sources.choose_time_limit = [&](std::optional<std::chrono::milliseconds> current) {
    offered.push_back(current);
    const std::optional<double> answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  };
  form = std::make_unique<TMainForm>(sources);
  form->MemberTimeLimitClick();
  EXPECT_EQ(MemberTimeoutSetting(settings), std::chrono::milliseconds(45500));
  form->MemberTimeLimitClick();  // Cancel changes nothing
  EXPECT_EQ(MemberTimeoutSetting(settings), std::chrono::milliseconds(45500));
  form->MemberTimeLimitClick();
  EXPECT_EQ(MemberTimeoutSetting(settings), std::nullopt);
  EXPECT_THAT(offered, ElementsAre(std::nullopt, std::chrono::milliseconds(45500),
                                   std::chrono::milliseconds(45500)));
}

// A cancelled choice leaves the home and settings unchanged and adds nothing to the upgrade log.
TEST_F(ToolchainFolderTest, CancelKeepsTheFolder) {
  TMainForm::Sources sources{&desk, &devices, &adapters};
  QSettings settings(dir.filePath("vor.conf"), QSettings::IniFormat);
  sources.settings = &settings;
  sources.choose_folder = [](const std::string&) { return std::optional<std::string>(); };
  form = std::make_unique<TMainForm>(sources);
  form->ToolchainFolderClick();
  EXPECT_EQ(form->State().HomeDir, home->path());
  EXPECT_EQ(RememberedHome(settings), std::nullopt);
  EXPECT_THAT(LogLines("UpgradeLogMemo"), testing::IsEmpty());
}

}  // namespace
