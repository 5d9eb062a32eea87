// SPDX-License-Identifier: GPL-3.0-or-later
// The toolchain folder chooser and the switch to another folder.
#include "app/toolchain_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

#include "app/home_folder.h"
#include "app/startup_options.h"

std::optional<std::string> WhyNotToolchainFolder(const std::string& picked) {
  // A folder is usable exactly when HomeFromChosenFolder finds a home for it; otherwise the
  // message names the picked path.
  if (HomeFromChosenFolder(picked)) return std::nullopt;
  return picked +
         " holds no Kernel folder.\n\nChoose the folder that holds the Kernel toolchain "
         "(or the Kernel folder itself).";
}

std::optional<std::string> AskToolchainFolder(const PickFolder& pick, const RefuseFolder& refuse) {
  for (;;) {
    const std::optional<std::string> picked = pick();
    if (!picked) return std::nullopt;
    if (std::optional<std::string> home = HomeFromChosenFolder(*picked)) return home;
    // With no refuse callback, a rejected folder simply opens the chooser again without a message.
    if (refuse) refuse(*WhyNotToolchainFolder(*picked));
  }
}

std::optional<std::string> AskToolchainFolderDialog(QWidget* owner, const std::string& start_dir) {
  QString start = QString::fromLocal8Bit(start_dir);
  // start is captured by reference; it stays valid because AskToolchainFolder returns before this
  // function does.
  const PickFolder pick = [owner, &start]() -> std::optional<std::string> {
    const QString dir =
        QFileDialog::getExistingDirectory(owner, QString::fromLatin1(kChooseHomeTitle), start);
    // getExistingDirectory gives an empty string on Cancel.
    if (dir.isEmpty()) return std::nullopt;
    start = dir;  // asked again, the chooser opens where the user just was
    return dir.toLocal8Bit().toStdString();
  };
  const RefuseFolder refuse = [owner](const std::string& why) {
    QMessageBox::warning(owner, QString::fromLatin1(kToolchainFolderCaption),
                         QString::fromLocal8Bit(why));
  };
  return AskToolchainFolder(pick, refuse);
}

std::optional<std::string> SwitchToolchainFolder(const std::string& home, QSettings& settings) {
  // The folder is remembered only after it was entered, so a folder that fails is never stored.
  if (std::optional<std::string> problem = EnterFolder(home)) return problem;
  RememberHome(settings, home);
  return std::nullopt;
}

// For example, home X gives the line "toolchain: X".
std::string ToolchainLogLine(const std::string& home) { return "toolchain: " + home; }
